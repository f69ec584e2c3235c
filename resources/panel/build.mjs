// Builds the panel document: `npm run build:panel [-- --outDir DIR]`.
//
// The output folder is, in order: --outDir DIR (or --outDir=DIR), the
// KORVO_PANEL_OUT_DIR environment variable, or resources/panel/dist. A
// relative folder is taken from the directory npm was started in. The folder
// ends up holding index.html and nothing else; the build fails when the
// document would load anything from elsewhere.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import process from "node:process";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const here = path.dirname(fileURLToPath(import.meta.url));

function outDirFromArguments(args) {
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === "--outDir") {
      if (i + 1 >= args.length) throw new Error("--outDir needs a folder");
      return args[i + 1];
    }
    if (args[i].startsWith("--outDir=")) return args[i].slice("--outDir=".length);
    throw new Error(`unknown argument ${args[i]}`);
  }
  return undefined;
}

// Attributes and CSS that would make the browser fetch something. Only data:
// URLs and in-page fragments may appear.
export function externalReferences(html) {
  const found = [];
  const attribute = /[\s"'](src|href|srcset|action|formaction|poster|background|data)\s*=\s*(["']?)([^"'\s>]*)\2/gi;
  for (const m of html.matchAll(attribute)) {
    const value = m[3].trim();
    if (value !== "" && !/^(data:|#)/i.test(value)) found.push(`${m[1]}=${value}`);
  }
  for (const m of html.matchAll(/(?<![\w$.])url\(\s*(["']?)([^"')]*)\1\s*\)/gi)) {
    if (!/^(data:|#)/i.test(m[2].trim())) found.push(`url(${m[2]})`);
  }
  for (const m of html.matchAll(/@import\s+[^;]+;/gi)) found.push(m[0]);
  return found;
}

async function main() {
  const requested = outDirFromArguments(process.argv.slice(2)) ?? process.env.KORVO_PANEL_OUT_DIR;
  const outDir = requested
    ? path.resolve(process.env.INIT_CWD ?? process.cwd(), requested)
    : path.join(here, "dist");

  await build({
    configFile: path.join(here, "vite.config.ts"),
    build: { outDir },
  });

  const files = readdirSync(outDir);
  if (files.length !== 1 || files[0] !== "index.html")
    throw new Error(`expected only index.html in ${outDir}, found: ${files.join(", ")}`);
  const html = readFileSync(path.join(outDir, "index.html"), "utf8");
  const external = externalReferences(html);
  if (external.length > 0) throw new Error(`the panel refers to outside resources: ${external.join(", ")}`);
  if (/<script[^>]*\ssrc\s*=|<link[^>]*rel\s*=\s*["']?(stylesheet|modulepreload)/i.test(html))
    throw new Error("the panel still loads a script or style sheet from a file");
  console.log(`panel document: ${path.join(outDir, "index.html")} (${html.length} bytes)`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(`build:panel: ${error.message ?? error}`);
    process.exit(1);
  });
}
