// The base of the non-visual components: an owner that destroys them, a loading state while a
// stored description is applied, a design mode, and the Loaded notification after loading.
#pragma once

#include "platform/PropertyStream.h"

#include <QObject>

namespace platform {

// The owner is the QObject parent. A component made while its owner is loading is loading too,
// and a component made by a designing owner is designing. Loading a stored description:
//
//     owner.beginLoading();
//     auto* settings = new Settings(&owner);   // loading: its constructor does not run Loaded
//     settings->readProperties(stored);
//     owner.endLoading();                      // Loaded of each loading component, then the owner's
//
// A component made in code outside any loading gets no Loaded from here; a class whose state
// depends on Loaded runs it at the end of its own constructor when isLoading() is false.
class Component : public QObject {
    Q_OBJECT

public:
    explicit Component(QObject* owner = nullptr);

    QObject* owner() const { return parent(); }
    bool isLoading() const { return loading_; }
    // Design mode: hosted by a visual designer. The program has none; tests and tools set it.
    bool isDesigning() const { return designing_; }
    // Sets design mode on this component and every component it owns.
    void setDesigning(bool designing);

    void beginLoading();
    // Runs Loaded on every owned component still loading, in creation order, then on this one.
    // A failure propagates at once: the owner failed to load and is to be destroyed.
    void endLoading();

    // Applies stored values in order through readProperty.
    void readProperties(const PropertyStream& properties);
    // The stored values of this component: by default every writable, stored meta-object
    // property declared below Component for which isPropertyStored() holds and whose value is
    // not its type's default (False, empty text, the first enumeration value).
    virtual PropertyStream writeProperties() const;

protected:
    // The loading has ended; overrides call the base first.
    virtual void Loaded();
    // Sets one stored value. By default the meta-object property of that name (letter case
    // ignored): a Boolean from True or False, a text from a text, an enumeration from its name.
    // Unknown names and values of the wrong kind raise Exception.
    virtual void readProperty(const StoredProperty& property);
    // Whether a property is stored in the component's current state.
    virtual bool isPropertyStored(const QString& name) const;

private:
    bool loading_ = false;
    bool designing_ = false;
};

} // namespace platform
