// How failed reads of the check-in documents are told to the views.
import { errorCode, errorMessage } from "../../core/firebase/errors";

export type ReadErrorCode = "PERMISSION_DENIED" | "NETWORK_ERROR" | "UNKNOWN_ERROR";

export interface ReadError {
  code: ReadErrorCode;
  message: string;
}

const isPermissionFailure = (error: unknown) =>
  errorCode(error) === "permission-denied" || /permission/i.test(errorMessage(error));

export function classifyStatusError(error: unknown, documentPath: string): ReadError {
  if (isPermissionFailure(error)) {
    return { code: "PERMISSION_DENIED", message: `Access denied to ${documentPath}. Check Firestore rules or user status.` };
  }
  if (errorCode(error) === "unavailable" || errorMessage(error).includes("network")) {
    return { code: "NETWORK_ERROR", message: "Network unavailable. Check your connection." };
  }
  return { code: "UNKNOWN_ERROR", message: errorMessage(error) || "Unknown error occurred" };
}

export function classifyHistoryError(error: unknown, collectionPath: string, uid: string, max: number): ReadError {
  if (isPermissionFailure(error)) {
    return {
      code: "PERMISSION_DENIED",
      message: `Cannot query checkins. Check Firestore rules for: ${collectionPath} WHERE userId==${uid} ORDER BY weekStart DESC LIMIT ${max}`,
    };
  }
  return { code: "UNKNOWN_ERROR", message: errorMessage(error) || "Failed to load history" };
}
