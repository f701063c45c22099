#pragma once

#include <QtGlobal>

// Gives memory back to the system after large requests. glibc's allocator keeps what a burst of
// large requests freed (its heaps only shrink from the top, and it raises its threshold for
// mapping large blocks after each one it unmapped), so a server that once decoded a few large or
// hostile requests would keep that memory for good. Workers note large frames; the accepting
// thread trims now and then when one was noted.
namespace memorytrim {

// Once at start-up: large blocks always mapped on their own (returned when freed).
void configureAllocator();
// From any thread: a frame inflated to this many bytes was just served or refused.
void noteFrame(qint64 payloadBytes);
// Returns freed memory to the system when a large frame was noted since the last call.
void trimIfNoted();

} // namespace memorytrim
