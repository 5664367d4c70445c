// Runs embedded script modules in Node the way the engine does: each script
// is imported as an ES module from its own text, and `requireNapi` answers
// the default export of a script imported before it, or a mock.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const SOURCE_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

// Set to a directory of <module>.js files (shell_dump --out) to run the
// payloads taken from built shells in place of the tree's scripts.
export const PAYLOAD_DIR_VARIABLE = 'MIVO_SCRIPT_PAYLOADS';

export class HarnessError extends Error {}

// modules: [{ name, path }] in dependency order, path relative to the source
// root. mocks: { name: value }. Returns a Map from module name to its default
// export. The order is static: a script requiring a module listed after it
// (a cycle among them included) is a harness error.
export async function loadModules(modules, { mocks = {}, payloadDir = process.env[PAYLOAD_DIR_VARIABLE] } = {}) {
  const loaded = new Map();
  const listed = new Set(modules.map((module) => module.name));
  globalThis.requireNapi = (name) => {
    if (loaded.has(name)) {
      return loaded.get(name);
    }
    if (Object.hasOwn(mocks, name)) {
      return mocks[name];
    }
    if (listed.has(name)) {
      throw new HarnessError(`requireNapi("${name}"): not loaded yet; the harness order must list it earlier`);
    }
    throw new HarnessError(`requireNapi("${name}"): no such module`);
  };
  for (const module of modules) {
    const source = readFileSync(scriptPath(module, payloadDir));
    // A data: URL keeps the text as it is and needs no package.json to be
    // taken for an ES module.
    const namespace = await import(`data:text/javascript;base64,${source.toString('base64')}`);
    const names = Object.keys(namespace);
    if (names.length !== 1 || names[0] !== 'default') {
      throw new HarnessError(`${module.name}: exports ${names.join(', ') || 'nothing'}, not one default export`);
    }
    loaded.set(module.name, namespace.default);
  }
  return loaded;
}

export function scriptPath(module, payloadDir = process.env[PAYLOAD_DIR_VARIABLE]) {
  return payloadDir ? path.join(payloadDir, `${module.name}.js`) : path.resolve(SOURCE_ROOT, module.path);
}
