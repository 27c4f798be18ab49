export { app, auth, db, functions, storage, backendSettings, initBackend, isLocalBackend, FUNCTIONS_REGION } from "./connection";
export { COLLECTIONS, typedDoc, typedCollection, asOrgId, asUserId, asGiftId, orgPath, segment } from "./paths";
export type { OrgId, UserId, GiftId, WithId } from "./paths";
export { FirestoreServiceError, errorCode, errorMessage } from "./errors";
export { callWithRetry, isNetworkFailure } from "./retry";
export { assertConnected, OFFLINE_MESSAGE } from "./connectivity";
