import type { HtmlTagDescriptor, Plugin } from 'vite';
import type { OutputBundle, OutputChunk } from 'rollup';

/**
 * The code a page's entry imports dynamically, listed in the page itself: a module preload for
 * every chunk of it and a style preload for its CSS.
 *
 * The main page's entry starts the bridge and asks for the sprint before the components' code
 * is loaded. Left to Vite, that code is only requested when the entry runs the import, a second
 * round of requests after the entry's own; listed in the page, it is fetched and compiled while
 * the entry's modules are still running. The CSS is a preload rather than a stylesheet: a
 * pending stylesheet would hold the entry back, which must run first. When the import runs,
 * Vite's loader finds the links already in the page and adds only the stylesheet.
 */
export function preloadDynamicImports(): Plugin {
  let base = '/';
  return {
    name: 'quenlark:preload-dynamic-imports',
    apply: 'build',
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        const { bundle, chunk } = context;
        if (!bundle || !chunk) return [];
        const { scripts, styles } = dynamicallyImported(bundle, chunk);
        const tags: HtmlTagDescriptor[] = [
          ...scripts.map((file) => ({
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: base + file },
            injectTo: 'head' as const,
          })),
          ...styles.map((file) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'style', crossorigin: true, href: base + file },
            injectTo: 'head' as const,
          })),
        ];
        return tags;
      },
    },
  };
}

/** The chunks and stylesheets the entry reaches only through `import()`, in load order. */
export function dynamicallyImported(
  bundle: OutputBundle,
  entry: OutputChunk,
): { scripts: string[]; styles: string[] } {
  const chunkOf = (file: string): OutputChunk | undefined => {
    const output = bundle[file];
    return output?.type === 'chunk' ? output : undefined;
  };
  // Whatever the entry loads statically the page already lists.
  const statically = new Set<string>();
  const visitStatic = (file: string) => {
    if (statically.has(file)) return;
    statically.add(file);
    for (const imported of chunkOf(file)?.imports ?? []) visitStatic(imported);
  };
  visitStatic(entry.fileName);

  const scripts: string[] = [];
  const styles: string[] = [];
  const seen = new Set<string>(statically);
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const chunk = chunkOf(file);
    if (!chunk) return;
    scripts.push(file);
    for (const css of chunk.viteMetadata?.importedCss ?? []) {
      if (!styles.includes(css)) styles.push(css);
    }
    for (const imported of chunk.imports) visit(imported);
  };
  for (const file of entry.dynamicImports) visit(file);
  return { scripts, styles };
}
