// How quenlark draws on a machine without a graphics device (shell/src/Rendering.cpp): Qt Quick
// and the web engine in software, with no OpenGL set up. Given to the floor, it measures the
// bare web view drawing the same way, for a like-for-like comparison.
export const SOFTWARE_DRAWING_ENV = { QT_QUICK_BACKEND: 'software', QT_XCB_GL_INTEGRATION: 'none' };
export const SOFTWARE_DRAWING_TEXT = Object.entries(SOFTWARE_DRAWING_ENV)
  .map(([name, value]) => `${name}=${value}`)
  .join(' ');
