// Loaded as a module: it only runs when served with a JavaScript MIME type.
window.moduleLoaded = true;
