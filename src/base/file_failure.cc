#include "base/file_failure.h"

std::string FileFailure::reason() const {
  switch (kind) {
    case FailureKind::kNone:
      return "";
    case FailureKind::kSystem:
      return system_text;
    case FailureKind::kNotAGif:
      return "not a GIF";
    case FailureKind::kChangedWhileRead:
      return "changed while it was read";
  }
  return "";
}

FileFailure failure_of_kind(FailureKind kind, std::string_view name) {
  FileFailure failure;
  failure.kind = kind;
  failure.name = name;
  return failure;
}
