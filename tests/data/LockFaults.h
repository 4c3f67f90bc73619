// Faults the embedded engine can be told to produce on lock tables, so tests can see what the
// datasets do when the server refuses a lock table, its holder row or its drop.
#pragma once

namespace lockfaults {

// Makes every embedded connection opened from now on obey the guards below.
void install();

enum class Refuse { Nothing, Create, Insert, Drop };

// Refuses the statement kind on every table whose name begins "##LOCK-", on the embedded
// connections opened after install(), while the guard lives.
class Guard {
public:
    explicit Guard(Refuse what);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace lockfaults
