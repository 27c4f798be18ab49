#include "document_json.h"

#include "value_json.h"

namespace kelvari::fs {
namespace {

using nlohmann::json;

Result<ResourcePath> document_path_from_json(const json& j, const DatabaseId& db) {
  if (!j.is_string()) return invalid_argument("Document name must be a string");
  auto path = parse_name_in(j.get_ref<const std::string&>(), db);
  if (!path) return path.error();
  if (!path->is_document())
    return invalid_argument("\"" + j.get<std::string>() + "\" is not a document name");
  return path;
}

Result<Array> array_elements_from_json(const json& j) {
  auto v = value_from_json(json{{"arrayValue", j}});
  if (!v) return v.error();
  return std::move(v->as_array());
}

Result<FieldPath> field_path_from_json(const json& j) {
  if (!j.is_string()) return invalid_argument("fieldPath must be a string");
  return FieldPath::parse(j.get_ref<const std::string&>());
}

Result<FieldTransform> transform_from_json(const json& j) {
  if (!j.is_object()) return invalid_argument("A field transform must be an object");
  auto fp = j.find("fieldPath");
  if (fp == j.end()) return invalid_argument("A field transform needs a fieldPath");
  auto path = field_path_from_json(*fp);
  if (!path) return path.error();
  FieldTransform t;
  t.field = std::move(path).value();
  int kinds = 0;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "fieldPath") continue;
    ++kinds;
    if (key == "setToServerValue") {
      if (!it->is_string() || *it != "REQUEST_TIME") return invalid_argument("setToServerValue must be REQUEST_TIME");
      t.kind = FieldTransform::Kind::server_timestamp;
    } else if (key == "increment" || key == "maximum" || key == "minimum") {
      auto v = value_from_json(*it);
      if (!v) return v.error();
      if (!v->is_number()) return invalid_argument(key + " needs a number");
      t.operand = std::move(v).value();
      t.kind = key == "increment" ? FieldTransform::Kind::increment
               : key == "maximum" ? FieldTransform::Kind::maximum
                                  : FieldTransform::Kind::minimum;
    } else if (key == "appendMissingElements" || key == "removeAllFromArray") {
      auto a = array_elements_from_json(*it);
      if (!a) return a.error();
      t.elements = std::move(a).value();
      t.kind = key == "appendMissingElements" ? FieldTransform::Kind::append_missing_elements
                                              : FieldTransform::Kind::remove_all_from_array;
    } else {
      return invalid_argument("Unknown field transform \"" + key + "\"");
    }
  }
  if (kinds != 1) return invalid_argument("A field transform needs exactly one operation");
  return t;
}

Result<std::vector<FieldTransform>> transforms_from_json(const json& j) {
  if (!j.is_array()) return invalid_argument("Field transforms must be an array");
  std::vector<FieldTransform> out;
  for (const auto& e : j) {
    auto t = transform_from_json(e);
    if (!t) return t.error();
    out.push_back(std::move(t).value());
  }
  return out;
}

Result<Precondition> precondition_from_json(const json& j) {
  if (!j.is_object()) return invalid_argument("currentDocument must be an object");
  if (j.empty()) return Precondition{};
  if (j.size() != 1) return invalid_argument("currentDocument needs exactly one of exists, updateTime");
  if (auto it = j.find("exists"); it != j.end()) {
    if (!it->is_boolean()) return invalid_argument("currentDocument.exists must be a boolean");
    return Precondition::must_exist(it->get<bool>());
  }
  if (auto it = j.find("updateTime"); it != j.end()) {
    auto t = it->is_string() ? parse_rfc3339(it->get_ref<const std::string&>()) : std::nullopt;
    if (!t) return invalid_argument("currentDocument.updateTime must be an RFC 3339 time");
    return Precondition::updated_at(*t);
  }
  return invalid_argument("currentDocument needs exactly one of exists, updateTime");
}

std::optional<Timestamp> time_field(const json& j, const char* key, bool& bad) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  auto t = it->is_string() ? parse_rfc3339(it->get_ref<const std::string&>()) : std::nullopt;
  if (!t) bad = true;
  return t;
}

json transform_to_json(const FieldTransform& t) {
  json out = {{"fieldPath", t.field.canonical()}};
  const auto elements = [&] {
    json values = json::array();
    for (const auto& e : t.elements) values.push_back(value_to_json(e));
    return json{{"values", values}};
  };
  switch (t.kind) {
    case FieldTransform::Kind::server_timestamp: out["setToServerValue"] = "REQUEST_TIME"; break;
    case FieldTransform::Kind::increment: out["increment"] = value_to_json(t.operand); break;
    case FieldTransform::Kind::maximum: out["maximum"] = value_to_json(t.operand); break;
    case FieldTransform::Kind::minimum: out["minimum"] = value_to_json(t.operand); break;
    case FieldTransform::Kind::append_missing_elements: out["appendMissingElements"] = elements(); break;
    case FieldTransform::Kind::remove_all_from_array: out["removeAllFromArray"] = elements(); break;
  }
  return out;
}

}  // namespace

json document_to_json(const Document& doc, const DatabaseId& db) {
  return {{"name", full_name(db, doc.path)},
          {"fields", fields_to_json(doc.fields)},
          {"createTime", format_rfc3339(doc.create_time)},
          {"updateTime", format_rfc3339(doc.update_time)}};
}

Result<Document> document_from_json(const json& j, const DatabaseId& db) {
  if (!j.is_object()) return invalid_argument("A document must be an object");
  auto name = j.find("name");
  if (name == j.end()) return invalid_argument("A document needs a name");
  auto path = document_path_from_json(*name, db);
  if (!path) return path.error();
  Document doc;
  doc.path = std::move(path).value();
  if (auto f = j.find("fields"); f != j.end()) {
    auto fields = fields_from_json(*f);
    if (!fields) return fields.error();
    doc.fields = std::move(fields).value();
  }
  bool bad = false;
  doc.create_time = time_field(j, "createTime", bad).value_or(Timestamp{});
  doc.update_time = time_field(j, "updateTime", bad).value_or(Timestamp{});
  if (bad) return invalid_argument("Document times must be RFC 3339 times");
  return doc;
}

Result<Write> write_from_json(const json& j, const DatabaseId& db) {
  if (!j.is_object()) return invalid_argument("A write must be an object");
  Write w;
  int operations = 0;
  if (auto it = j.find("update"); it != j.end()) {
    ++operations;
    auto doc = document_from_json(*it, db);
    if (!doc) return doc.error();
    w.kind = Write::Kind::set;
    w.path = std::move(doc->path);
    w.fields = std::move(doc->fields);
  }
  for (const char* key : {"delete", "verify"}) {
    if (auto it = j.find(key); it != j.end()) {
      ++operations;
      auto path = document_path_from_json(*it, db);
      if (!path) return path.error();
      w.kind = std::string_view(key) == "delete" ? Write::Kind::remove : Write::Kind::verify;
      w.path = std::move(path).value();
    }
  }
  if (auto it = j.find("transform"); it != j.end()) {
    // Older clients send transforms as a write of their own: an update of no fields.
    ++operations;
    if (!it->is_object() || !it->contains("document")) return invalid_argument("transform needs a document");
    auto path = document_path_from_json((*it)["document"], db);
    if (!path) return path.error();
    w.kind = Write::Kind::set;
    w.path = std::move(path).value();
    w.update_mask = std::vector<FieldPath>{};
    if (auto ft = it->find("fieldTransforms"); ft != it->end()) {
      auto ts = transforms_from_json(*ft);
      if (!ts) return ts.error();
      w.transforms = std::move(ts).value();
    }
  }
  if (operations != 1) return invalid_argument("A write needs exactly one of update, delete, verify, transform");
  if (auto it = j.find("updateMask"); it != j.end()) {
    if (w.kind != Write::Kind::set) return invalid_argument("updateMask is only allowed with update");
    std::vector<FieldPath> mask;
    if (it->is_object()) {
      if (auto paths = it->find("fieldPaths"); paths != it->end()) {
        if (!paths->is_array()) return invalid_argument("updateMask.fieldPaths must be an array");
        for (const auto& p : *paths) {
          auto fp = field_path_from_json(p);
          if (!fp) return fp.error();
          mask.push_back(std::move(fp).value());
        }
      }
    } else {
      return invalid_argument("updateMask must be an object");
    }
    w.update_mask = std::move(mask);
  }
  if (auto it = j.find("updateTransforms"); it != j.end()) {
    if (w.kind != Write::Kind::set) return invalid_argument("updateTransforms are only allowed with update");
    auto ts = transforms_from_json(*it);
    if (!ts) return ts.error();
    for (auto& t : *ts) w.transforms.push_back(std::move(t));
  }
  if (auto it = j.find("currentDocument"); it != j.end()) {
    auto pre = precondition_from_json(*it);
    if (!pre) return pre.error();
    w.precondition = *pre;
  }
  return w;
}

Result<std::vector<Write>> writes_from_json(const json& array, const DatabaseId& db) {
  if (array.is_null()) return std::vector<Write>{};
  if (!array.is_array()) return invalid_argument("writes must be an array");
  std::vector<Write> out;
  out.reserve(array.size());
  for (const auto& e : array) {
    auto w = write_from_json(e, db);
    if (!w) return w.error();
    out.push_back(std::move(w).value());
  }
  return out;
}

json write_to_json(const Write& w, const DatabaseId& db) {
  json out = json::object();
  switch (w.kind) {
    case Write::Kind::set:
      out["update"] = {{"name", full_name(db, w.path)}, {"fields", fields_to_json(w.fields)}};
      break;
    case Write::Kind::remove: out["delete"] = full_name(db, w.path); break;
    case Write::Kind::verify: out["verify"] = full_name(db, w.path); break;
  }
  if (w.update_mask) {
    json paths = json::array();
    for (const auto& p : *w.update_mask) paths.push_back(p.canonical());
    out["updateMask"] = {{"fieldPaths", paths}};
  }
  if (!w.transforms.empty()) {
    json ts = json::array();
    for (const auto& t : w.transforms) ts.push_back(transform_to_json(t));
    out["updateTransforms"] = ts;
  }
  switch (w.precondition.kind) {
    case Precondition::Kind::none: break;
    case Precondition::Kind::exists: out["currentDocument"] = {{"exists", w.precondition.exists}}; break;
    case Precondition::Kind::update_time:
      out["currentDocument"] = {{"updateTime", format_rfc3339(w.precondition.update_time)}};
      break;
  }
  return out;
}

json write_result_to_json(const WriteResult& r) {
  json out = json::object();
  if (r.update_time) out["updateTime"] = format_rfc3339(*r.update_time);
  json results = json::array();
  for (const auto& v : r.transform_results) results.push_back(value_to_json(v));
  out["transformResults"] = results;
  return out;
}

json commit_result_to_json(const CommitResult& r) {
  json results = json::array();
  for (const auto& w : r.write_results) results.push_back(write_result_to_json(w));
  return {{"writeResults", results}, {"commitTime", format_rfc3339(r.commit_time)}};
}

json error_to_json(const Status& e) {
  return {{"error", {{"code", status_number(e.code())}, {"message", e.message()}, {"status", std::string(status_name(e.code()))}}}};
}

}  // namespace kelvari::fs
