// Large regions of memory straight from the system, for the allocators that
// hold many small objects of one kind (the nodes of a loaded document).
//
// A region is zeroed, private, readable and writable, and starts at an
// address aligned to its alignment, so that an allocator finds the region of
// any block it handed out by masking the block's address. Touching a fresh
// page costs a fault, and on some machines (virtual ones above all) a fault
// costs microseconds: a region asked for filled is backed in one request, in
// huge pages where the system offers them, instead of one fault per page.
#pragma once

#include <cstddef>

namespace plat {

// The alignment at which the system can back a region with huge pages.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Maps `size` bytes (a multiple of the page size) at an address aligned to
// `align` (a power of two, at least the page size). With `filled`, the
// region is backed at once, where the system can. Null when the system
// refuses the mapping.
void* MapRegion(size_t size, size_t align, bool filled);
// Gives back a region MapRegion answered, with the same size.
void UnmapRegion(void* region, size_t size);
// Asks for [region, region + size) (whole huge pages of a mapped region) to
// be backed in huge pages when first touched or filled. A hint.
void AdviseHugePages(void* region, size_t size);
// Backs [region, region + size) of a mapped region now, without changing
// what its pages hold. A hint: a page the system cannot back now is faulted
// in when touched.
void FillRegion(void* region, size_t size);

// Maps like MapRegion, each huge page backed when it is first touched (in
// huge pages where the system offers them, so one fault per 2 MB): for a
// buffer of which only a part may be used. `size` and `align` are multiples
// of kHugePageBytes. Given back with UnmapRegion.
void* MapRegionBackedOnTouch(size_t size, size_t align);

}  // namespace plat
