// urlmodel/URLTextAllocator.h
#pragma once
#include <cstddef>

// Test seam (test builds only), kept out of URL.h: only the record's own source and the tests include this.  The
// allocator of the record's texts and body (memory that free() releases); null restores the default.
typedef void* (*UrlTextAllocator)(size_t size);
void SetUrlTextAllocator(UrlTextAllocator allocator);
