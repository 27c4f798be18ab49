import { onSnapshot } from "firebase/firestore";
import { COLLECTIONS, typedCollection, typedDoc } from "../firebase/paths";
import type { Organisation, Service } from "./types";

export function subscribeToOrg(orgId: string, onData: (org: Organisation | null) => void, onError?: (error: Error) => void): () => void {
  return onSnapshot(
    typedDoc<Organisation>(COLLECTIONS.orgs, orgId),
    (snapshot) => onData(snapshot.exists() ? snapshot.data() : null),
    (error) => onError?.(error),
  );
}

/** Every team of the organisation, as stored (the caller drops the inactive ones). */
export function subscribeToServices(orgId: string, onData: (services: Service[]) => void, onError?: (error: Error) => void): () => void {
  return onSnapshot(
    typedCollection<Service>(COLLECTIONS.services(orgId)),
    (snapshot) => onData(snapshot.docs.map((d) => d.data())),
    (error) => onError?.(error),
  );
}
