// Loaded with --import before the model tests. The panel's modules import
// each other without file extensions, as its bundler allows; compiled for
// Node, those imports need the ".js" they lack.
import { register } from "node:module";

register("./resolveCompiled.mjs", import.meta.url);
