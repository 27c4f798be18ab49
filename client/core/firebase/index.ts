// Everything of the data-access layer in one import, for feature code (it loads Firestore).
export { app, auth, backendSettings, initBackend, isLocalBackend, FUNCTIONS_REGION } from "./connection";
export { db } from "./firestore";
export { functions } from "./functionsHandle";
export { storage } from "./storageHandle";
export { COLLECTIONS, typedDoc, typedCollection, asOrgId, asUserId, asGiftId, orgPath, segment } from "./paths";
export type { OrgId, UserId, GiftId, WithId } from "./paths";
export { FirestoreServiceError, errorCode, errorMessage } from "./errors";
export { callWithRetry, isNetworkFailure } from "./retry";
export { assertConnected, OFFLINE_MESSAGE } from "./connectivity";
