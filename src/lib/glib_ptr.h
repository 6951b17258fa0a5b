// Ownership of what GLib hands out: GObjects, boxed and ref-counted values
// (GBytes, GVariant, GHashTable, ...), GError, g_malloc'd strings and file
// descriptors. Adopt takes over a reference the caller already owns
// ("transfer full"); Ref adds one ("transfer none"). The shell and the
// command bodies use these alike, so no path forgets an unref.
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <unistd.h>

#include <utility>

namespace quillet {

struct Adopt {};
struct Ref {};
inline constexpr Adopt adopt{};
inline constexpr Ref ref{};

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(T* p, Adopt) : p_(p) {}
  GObjectPtr(T* p, Ref) : p_(p) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(const GObjectPtr& o) : GObjectPtr(o.p_, ref) {}
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  /// Hands the reference to the caller.
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

/// Sole owner of a value freed with `Free` (g_bytes_unref, g_variant_unref,
/// g_hash_table_unref, secret_value_unref...). Always adopts.
template <typename T, auto Free>
class GOwned {
 public:
  GOwned() = default;
  explicit GOwned(T* p) : p_(p) {}
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  GOwned(GOwned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GOwned& operator=(GOwned&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GOwned() {
    if (p_) Free(p_);
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
/// For values a call hands over (replies); a floating value passed straight
/// into a call needs no owner.
using GVariantPtr = GOwned<GVariant, g_variant_unref>;
using GHashTablePtr = GOwned<GHashTable, g_hash_table_unref>;

/// Owns a GError; pass out() where a GLib call takes GError**.
class GErrorGuard {
 public:
  GErrorGuard() = default;
  GErrorGuard(const GErrorGuard&) = delete;
  GErrorGuard& operator=(const GErrorGuard&) = delete;
  ~GErrorGuard() { g_clear_error(&e_); }
  GError** out() {
    g_clear_error(&e_);
    return &e_;
  }
  GError* get() const { return e_; }
  explicit operator bool() const { return e_ != nullptr; }
  const char* message() const { return e_ ? e_->message : ""; }
  bool matches(GQuark domain, int code) const { return g_error_matches(e_, domain, code); }

 private:
  GError* e_ = nullptr;
};

/// Owns a g_malloc'd string.
class GCharPtr {
 public:
  explicit GCharPtr(gchar* s) : s_(s) {}
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(s_); }
  const gchar* get() const { return s_; }

 private:
  gchar* s_;
};

/// Owns a file descriptor; negative means none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace quillet
