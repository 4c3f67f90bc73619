// A system library opened by its soname the first time it is needed rather than linked into the
// program, so that a start does not wait for the loader to map it and the libraries it needs.
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

namespace crash {

// One opened library, never closed: the functions resolved from it stay valid for the whole run.
class OptionalLibrary {
public:
    // Opens the file; raises Exception "The <role> library <file> could not be loaded: <reason>".
    OptionalLibrary(const char* role, const QByteArray& fileName);

    // Points the function at the library's symbol; raises Exception when the library lacks it.
    template <typename Function> void resolve(Function*& function, const char* symbol) const
    {
        function = reinterpret_cast<Function*>(address(symbol));
    }
    // "The <role> library <file>", for the failures of the library's own functions.
    QString description() const;

private:
    void* address(const char* symbol) const;

    QString description_;
    void* handle_;
};

// The table of functions of one optional library, made from it on the first get() and kept.
// Table is constructed from an OptionalLibrary and names its role and soname.
template <typename Table> class OptionalLibraryTable {
public:
    // Opens the library and resolves the table once, from whichever thread comes first; raises
    // Exception when that fails, and the next call tries again.
    static const Table& get()
    {
        // A static whose construction throws is constructed again by the next call.
        static const Table table(OptionalLibrary(Table::role, fileNameToOpen()));
        return table;
    }

    // Tests name a library that is not there to see its users fail; only before the first get().
    static void setFileNameForTesting(QByteArray fileName) { fileNameToOpen() = std::move(fileName); }

private:
    static QByteArray& fileNameToOpen()
    {
        static QByteArray name(Table::soname);
        return name;
    }
};

} // namespace crash
