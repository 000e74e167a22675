// The process's operator new and delete, replaced for the test programs
// that count or fail allocations: one definition, in the object library
// replaced_allocator, which asks the program that links it. A program
// linking it defines the two functions below.
#pragma once

namespace replaced_allocator {

// Asked by every operator new before it allocates; an allocation it refuses
// throws std::bad_alloc, as one the system cannot serve does.
bool Allocating() noexcept;

// Told by every operator delete before it frees a block.
void Freeing() noexcept;

}  // namespace replaced_allocator
