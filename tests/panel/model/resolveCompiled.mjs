// Resolves an extensionless relative import between compiled panel modules
// to its ".js" file.
const COMPILED = "/build-panel-model/";

export async function resolve(specifier, context, nextResolve) {
  const relative = specifier.startsWith("./") || specifier.startsWith("../");
  if (relative && context.parentURL?.includes(COMPILED) && !/\.[cm]?js$/.test(specifier))
    return nextResolve(`${specifier}.js`, context);
  return nextResolve(specifier, context);
}
