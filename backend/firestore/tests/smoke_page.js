// Page side of the Firestore smoke test: the real SDK, exposed to the driver as window.fb.
import * as app from 'firebase/app';
import * as firestore from 'firebase/firestore';

window.fb = { app, firestore };
window.fbReady = true;
