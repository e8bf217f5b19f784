#include "base/file_failure.h"

#include <utility>

std::string FileFailure::reason() const {
  switch (kind) {
    case FailureKind::kNone:
      return "";
    case FailureKind::kSystem:
    case FailureKind::kPartNotKept:
    case FailureKind::kNotPutInPlace:
      return system_text;
    case FailureKind::kNotAGif:
      return "not a GIF";
    case FailureKind::kChangedWhileRead:
      return "changed while it was read";
  }
  return "";
}

FileFailure disk_failure(FailureKind kind, std::string_view name,
                         int system_error, std::string text) {
  FileFailure failure = failure_of_kind(kind, name);
  failure.system_error = system_error;
  failure.system_text = std::move(text);
  return failure;
}

FileFailure failure_of_kind(FailureKind kind, std::string_view name) {
  FileFailure failure;
  failure.kind = kind;
  failure.name = name;
  return failure;
}
