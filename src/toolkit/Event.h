// Event ("method") properties: a handler is code bound to the object that owns it, as the
// original toolkit's method pointers were. Stored in Q_PROPERTYs, so they can be read and
// replaced by name like any other published property.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

namespace toolkit {

template <typename Signature> class Event;

template <typename... Args> class Event<void(Args...)> {
public:
    using Code = std::function<void(Args...)>;

    Event() = default;
    // Code bound to `data`; the handler falls silent once `data` is destroyed.
    Event(QObject* data, Code code)
        : data_(data)
        , hasData_(data != nullptr)
        , code_(code ? std::make_shared<const Code>(std::move(code)) : nullptr)
    {
    }
    // A member function of `object`, the usual form of a handler.
    template <typename T, typename Base>
    Event(T* object, void (Base::*method)(Args...))
        : Event(object, [object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); })
    {
    }

    // A handler is attached (its code is set).
    bool assigned() const { return code_ != nullptr; }
    // Both the code and the object it belongs to are set.
    bool bound() const { return assigned() && hasData_; }
    QObject* data() const { return data_; }

    void operator()(Args... args) const
    {
        if (code_ && (!hasData_ || data_))
            (*code_)(std::forward<Args>(args)...);
    }

    // The same handler: copies of one assignment compare equal.
    friend bool operator==(const Event& a, const Event& b)
    {
        return a.code_ == b.code_ && a.data_ == b.data_;
    }

private:
    QPointer<QObject> data_;
    bool hasData_ = false;
    std::shared_ptr<const Code> code_;
};

// What a form does when it is closed.
enum class CloseAction { caNone, caHide, caFree, caMinimize };

using NotifyEvent = Event<void(QObject* Sender)>;
using CloseQueryEvent = Event<void(QObject* Sender, bool& CanClose)>;
using CloseEvent = Event<void(QObject* Sender, CloseAction& Action)>;
// Key is the Qt key code; a handler that sets it to 0 swallows the key.
using KeyEvent = Event<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
// Key is the typed character (Enter is '\r', Escape is 27); setting it to 0 swallows it.
using KeyPressEvent = Event<void(QObject* Sender, QChar& Key)>;

} // namespace toolkit

Q_DECLARE_METATYPE(toolkit::NotifyEvent)
Q_DECLARE_METATYPE(toolkit::CloseQueryEvent)
Q_DECLARE_METATYPE(toolkit::CloseEvent)
Q_DECLARE_METATYPE(toolkit::KeyEvent)
Q_DECLARE_METATYPE(toolkit::KeyPressEvent)
