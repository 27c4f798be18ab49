// Avatars go to Cloud Storage under the member's own folder; older files are kept.
import { getDownloadURL, ref, uploadBytes } from "firebase/storage";
import { storage } from "../firebase/storageHandle";
import { avatarPath } from "./accountRules";

export async function uploadAvatar(orgId: string, uid: string, file: File): Promise<{ url: string; path: string }> {
  const path = avatarPath(orgId, uid, file.name);
  const object = ref(storage, path);
  await uploadBytes(object, file, { contentType: file.type, cacheControl: "public, max-age=31536000" });
  return { url: await getDownloadURL(object), path };
}
