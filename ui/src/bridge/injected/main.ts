// The script the native shell injects at document start into the main frame (built on its own; see
// vite.bridge.config.ts).
import { installPageShim } from './pageShim';

installPageShim(window);
