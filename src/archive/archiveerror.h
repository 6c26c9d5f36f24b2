#pragma once
// What went wrong in the archive, in words for the operator, plus the kind a caller acts on:
// a transient fault (a busy file, a server away) may pass and is worth trying again later; the
// others need a person.
#include <QString>

namespace orvi {

struct ArchiveError {
    enum class Kind {
        None,
        CannotOpen,  // the file or server cannot be reached or created
        Damaged,     // the file is not a database or fails its own checks
        NewerSchema, // written by a newer program; refused, nothing written
        Busy,        // locked by another program longer than the busy time-out
        Transient,   // a fault that may pass (connection lost, server restarting)
        NotFound,    // no examination with that id
        Invalid,     // the examination itself cannot be stored (no id)
        Failed,      // any other database error
    };
    Kind kind = Kind::None;
    QString message;

    [[nodiscard]] bool isError() const { return kind != Kind::None; }
    // Worth trying again later without anyone changing anything.
    [[nodiscard]] bool mayPass() const { return kind == Kind::Busy || kind == Kind::Transient; }

    static ArchiveError make(Kind kind, const QString& message) { return ArchiveError{kind, message}; }
};

} // namespace orvi
