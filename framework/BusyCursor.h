// Marks the program busy while an object of this type lives: the busy cursor shows, and the
// clicks and keys that come in meanwhile are dropped when it ends, not carried out afterwards.
#pragma once

namespace fw {

class BusyCursor {
public:
    BusyCursor();
    // Drops the input that arrived while busy, then restores the cursor.
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace fw
