// Every heap call of the test program counted while a test asks: the program's own allocator,
// forwarding to the C library's, which a loaded module binds to as well when the program exports
// it (ENABLE_EXPORTS). Include in one file of a test program; under a sanitizer, which owns the
// allocator, KESTRUNE_OWN_ALLOCATOR is 0 and nothing is counted.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
#define KESTRUNE_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(realtime_sanitizer)
#define KESTRUNE_OWN_ALLOCATOR 0
#endif
#endif
#ifndef KESTRUNE_OWN_ALLOCATOR
#define KESTRUNE_OWN_ALLOCATOR 1
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gHeapCalls{0};

[[maybe_unused]] void noteHeapCall() {
  if (gCounting.load(std::memory_order_relaxed)) gHeapCalls.fetch_add(1);
}

// Counts the heap calls made inside f.
template <class F>
long heapCallsDuring(F&& f) {
  gHeapCalls = 0;
  gCounting = true;
  f();
  gCounting = false;
  return gHeapCalls.load();
}

}  // namespace

#if KESTRUNE_OWN_ALLOCATOR
// The program's allocator, counting and then forwarding to the C library's. The module binds to
// these as well: the test program exports them.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  noteHeapCall();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  noteHeapCall();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  noteHeapCall();
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  noteHeapCall();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  noteHeapCall();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
  noteHeapCall();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}
void free(void* block) {
  if (block != nullptr) noteHeapCall();
  __libc_free(block);
}
}

void* operator new(size_t size) {
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
  void* p = memalign(size_t(alignment), size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* block) noexcept {
  free(block);
}
void operator delete[](void* block) noexcept {
  free(block);
}
void operator delete(void* block, size_t) noexcept {
  free(block);
}
void operator delete[](void* block, size_t) noexcept {
  free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  free(block);
}
#endif
