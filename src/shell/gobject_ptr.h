// Ownership of GLib/GObject pointers. Adopt takes over a reference the
// caller already owns ("transfer full"); Ref adds one ("transfer none").
#pragma once

#include <glib-object.h>
#include <glib.h>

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
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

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

}  // namespace quillet
