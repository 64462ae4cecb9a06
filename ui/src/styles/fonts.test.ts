// Every character the interface writes as text must have a font in the page's font stacks that can
// draw it, or the web view shows an empty box. Checked against the fonts fontconfig knows on this
// machine, which are the ones the program's Debian package list installs.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';

const SOURCE = dirname(__dirname);
const STYLESHEET = readFileSync(join(SOURCE, 'styles/index.css'), 'utf8');

/** Titles, artists and paths come in every script; these stand for the CJK ones. */
const CJK_SAMPLES = ['夜', 'の', '歌', '한', '국', '中', '文'];

function hasFontconfig(): boolean {
  try {
    execFileSync('fc-list', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/** The custom properties and the font-family of the stylesheet's first :root block. */
function rootDeclarations(css: string): Map<string, string> {
  const body = /:root\s*\{([^}]*)\}/.exec(css.replace(/\/\*[\s\S]*?\*\//g, ''))?.[1] ?? '';
  const declarations = new Map<string, string>();
  for (const match of body.matchAll(/([-\w]+)\s*:\s*([^;]+);/g)) declarations.set(match[1], match[2].trim());
  return declarations;
}

/** The family names of a font-family value, custom properties resolved, generic names dropped. */
function families(value: string, declarations: Map<string, string>): string[] {
  const resolved = value.replace(/var\((--[\w-]+)\)/g, (_, name: string) => declarations.get(name) ?? '');
  return resolved
    .split(',')
    .map((name) => name.trim().replace(/^['"]|['"]$/g, ''))
    .filter((name) => name !== '' && !['sans-serif', 'serif', 'monospace', 'system-ui', 'ui-sans-serif', 'ui-monospace'].includes(name));
}

/** Lower-cased names of the installed families that have a glyph for the character. */
function familiesWithGlyph(character: string): Set<string> {
  const codePoint = character.codePointAt(0)!.toString(16);
  const listed = execFileSync('fc-list', [`:charset=${codePoint}`, 'family'], { encoding: 'utf8' });
  return new Set(
    listed
      .split('\n')
      .flatMap((line) => line.split(',').map((name) => name.trim().toLowerCase()))
      .filter(Boolean),
  );
}

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'test' ? [] : sourceFiles(path);
    return /\.(tsx?|css)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** The characters outside ASCII that the interface's own sources write. */
function interfaceCharacters(): string[] {
  const found = new Set<string>();
  for (const file of sourceFiles(SOURCE)) {
    const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\/|\/\/.*$/gm, '');
    for (const character of text.match(/\P{ASCII}/gu) ?? []) found.add(character);
  }
  return [...found].sort();
}

function undrawable(stack: string[], characters: readonly string[]): string[] {
  const named = stack.map((name) => name.toLowerCase());
  return characters.filter((character) => {
    const able = familiesWithGlyph(character);
    return !named.some((name) => able.has(name));
  });
}

describe.skipIf(!hasFontconfig())('page fonts', () => {
  const declarations = rootDeclarations(STYLESHEET);
  const stacks = {
    text: families(declarations.get('font-family') ?? '', declarations),
    mono: families(declarations.get('--font-mono') ?? '', declarations),
  };

  it('draw every symbol the interface writes as text', () => {
    const characters = interfaceCharacters();
    expect(characters).toEqual(expect.arrayContaining(['⏸', '▶', '⤮', '↻']));
    expect(undrawable(stacks.text, characters)).toEqual([]);
  });

  it.each(Object.keys(stacks) as (keyof typeof stacks)[])('draw CJK titles and paths in the %s stack', (stack) => {
    expect(undrawable(stacks[stack], CJK_SAMPLES)).toEqual([]);
  });
});
