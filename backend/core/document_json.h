#pragma once
// proto3 JSON for Document, Write, WriteResult and CommitResult. Names are full resource names
// of the database the caller names; names of another database are INVALID_ARGUMENT.

#include <nlohmann/json.hpp>

#include "document.h"
#include "result.h"

namespace kelvari::fs {

// {"name":..., "fields":{...}, "createTime":..., "updateTime":...}
nlohmann::json document_to_json(const Document& doc, const DatabaseId& db);
// `fields` may be absent; createTime/updateTime are optional (zero when absent).
Result<Document> document_from_json(const nlohmann::json& j, const DatabaseId& db);

// {"update":{...}|"delete":name|"verify":name|"transform":{...}, "updateMask":{"fieldPaths":[...]},
//  "updateTransforms":[...], "currentDocument":{"exists":b}|{"updateTime":T}}
Result<Write> write_from_json(const nlohmann::json& j, const DatabaseId& db);
nlohmann::json write_to_json(const Write& w, const DatabaseId& db);
Result<std::vector<Write>> writes_from_json(const nlohmann::json& array, const DatabaseId& db);

// {"updateTime":T, "transformResults":[...]}  (updateTime omitted when absent)
nlohmann::json write_result_to_json(const WriteResult& r);
// {"commitTime":T, "writeResults":[...]}
nlohmann::json commit_result_to_json(const CommitResult& r);

// {"error":{"code":N,"message":"...","status":"NAME"}}
nlohmann::json error_to_json(const Status& e);

}  // namespace kelvari::fs
