#include "apply_write.h"

#include <cmath>
#include <limits>

#include "../core/field_path.h"

namespace kelvari::fs {
namespace {

Value saturating_add(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out))
    return Value::integer(b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min());
  return Value::integer(out);
}

Value increment(const Value* current, const Value& operand) {
  if (!current || !current->is_number()) return operand;
  if (current->type() == Value::Type::integer && operand.type() == Value::Type::integer)
    return saturating_add(current->as_integer(), operand.as_integer());
  return Value::number(current->number_as_double() + operand.number_as_double());
}

// Maximum/minimum: a missing or non-numeric field takes the operand; NaN wins; equivalent
// values (3 and 3.0, 0 and -0.0) keep what is stored.
Value extremum(const Value* current, const Value& operand, bool maximum) {
  if (!current || !current->is_number()) return operand;
  if (current->is_nan()) return *current;
  if (operand.is_nan()) return operand;
  const int c = compare(operand, *current);
  return (maximum ? c > 0 : c < 0) ? operand : *current;
}

bool contains(const Array& a, const Value& v) {
  for (const auto& e : a)
    if (e == v) return true;
  return false;
}

Status precondition_failure(const Precondition& p, const std::optional<Document>& doc, const ResourcePath& path) {
  if (p.kind == Precondition::Kind::exists)
    return p.exists ? Status{StatusCode::not_found, "No document to update: " + path.str()}
                    : Status{StatusCode::already_exists, "Document already exists: " + path.str()};
  if (!doc) return {StatusCode::failed_precondition, "Document to update does not exist: " + path.str()};
  return {StatusCode::failed_precondition, "The document " + path.str() + " was updated at " +
                                               format_rfc3339(doc->update_time) + ", not at the required " +
                                               format_rfc3339(p.update_time)};
}

bool precondition_holds(const Precondition& p, const std::optional<Document>& doc) {
  switch (p.kind) {
    case Precondition::Kind::none: return true;
    case Precondition::Kind::exists: return doc.has_value() == p.exists;
    case Precondition::Kind::update_time: return doc && doc->update_time == p.update_time;
  }
  return false;
}

}  // namespace

Status validate_write(const Write& w) {
  if (!w.path.is_document()) return invalid_argument("\"" + w.path.str() + "\" is not a document path");
  if (w.kind != Write::Kind::set && (!w.transforms.empty() || w.update_mask))
    return invalid_argument("Only updates may carry a mask or transforms");
  if (w.update_mask)
    for (const auto& p : *w.update_mask)
      if (p.empty()) return invalid_argument("Empty field path in updateMask");
  for (const auto& t : w.transforms) {
    if (t.field.empty()) return invalid_argument("Empty field path in a transform");
    const bool numeric = t.kind == FieldTransform::Kind::increment || t.kind == FieldTransform::Kind::maximum ||
                         t.kind == FieldTransform::Kind::minimum;
    if (numeric && !t.operand.is_number()) return invalid_argument("Numeric transforms need a number: " + t.field.canonical());
  }
  return Status::OK();
}

std::pair<Value, Value> apply_transform(const FieldTransform& t, const Value* current, Timestamp commit_time) {
  switch (t.kind) {
    case FieldTransform::Kind::server_timestamp: {
      Value v = Value::timestamp(commit_time);
      return {v, v};
    }
    case FieldTransform::Kind::increment: {
      Value v = increment(current, t.operand);
      return {v, v};
    }
    case FieldTransform::Kind::maximum:
    case FieldTransform::Kind::minimum: {
      Value v = extremum(current, t.operand, t.kind == FieldTransform::Kind::maximum);
      return {v, v};
    }
    case FieldTransform::Kind::append_missing_elements: {
      Array out = current && current->is_array() ? current->as_array() : Array{};
      for (const auto& e : t.elements)
        if (!contains(out, e)) out.push_back(e);
      return {Value::array(std::move(out)), Value::null()};
    }
    case FieldTransform::Kind::remove_all_from_array: {
      Array out;
      if (current && current->is_array())
        for (const auto& e : current->as_array())
          if (!contains(t.elements, e)) out.push_back(e);
      return {Value::array(std::move(out)), Value::null()};
    }
  }
  return {Value::null(), Value::null()};
}

Result<AppliedWrite> apply_write(const std::optional<Document>& before, const Write& w, Timestamp commit_time) {
  if (!precondition_holds(w.precondition, before)) return precondition_failure(w.precondition, before, w.path);
  AppliedWrite out;
  if (w.kind == Write::Kind::verify) {
    out.after = before;
    return out;
  }
  if (w.kind == Write::Kind::remove) {
    out.changed = before.has_value();
    return out;
  }
  Map fields;
  if (w.update_mask) {
    if (before) fields = before->fields;
    for (const auto& path : *w.update_mask) {
      if (const Value* v = get_field(w.fields, path))
        set_field(fields, path, *v);
      else
        delete_field(fields, path);
    }
  } else {
    fields = w.fields;
  }
  for (const auto& t : w.transforms) {
    auto [value, result] = apply_transform(t, get_field(fields, t.field), commit_time);
    set_field(fields, t.field, std::move(value));
    out.result.transform_results.push_back(std::move(result));
  }
  if (before && identical(before->fields, fields)) {
    out.after = before;
    out.result.update_time = before->update_time;
    return out;
  }
  Document doc;
  doc.path = w.path;
  doc.fields = std::move(fields);
  doc.create_time = before ? before->create_time : commit_time;
  doc.update_time = commit_time;
  out.after = std::move(doc);
  out.changed = true;
  out.result.update_time = commit_time;
  return out;
}

}  // namespace kelvari::fs
