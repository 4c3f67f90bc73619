// The arguments of one call of a server procedure, read by position against the procedure's
// declared parameters as the server does: too many or too few arguments are refused with the
// server's messages, and text inputs are cut to their declared sizes.
#pragma once

#include "db/EmbeddedServer.h"

#include <span>

namespace server {

struct ParameterDeclaration {
    const char* name;
    int size; // characters of a text parameter; 0 for others
    bool output;
};

class ProcedureCall {
public:
    ProcedureCall(const char* procedure, std::span<const ParameterDeclaration> parameters,
        QList<db::embedded::ProcedureArgument>& arguments);

    // A text input cut to its declared size; a null value reads as empty.
    QString text(int index) const;
    // A bit input: a null value reads as false.
    bool flag(int index) const;
    // Writes an output, cut to its declared size when it is text.
    void setOutput(int index, const QVariant& value);

private:
    std::span<const ParameterDeclaration> parameters_;
    QList<db::embedded::ProcedureArgument>& arguments_;
};

} // namespace server
