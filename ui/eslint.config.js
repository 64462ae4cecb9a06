// Lint of the web interface: the TypeScript checks that need no type information, the rules of
// React hooks (call order, and effect inputs that list what they read), and the direction of imports.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The folders of src/ from the bottom up. A folder imports from its own folder and from the layers
// below it, never from a layer above or from another folder of its own layer. The shared test fakes
// in test/ are open to every test.
const LAYERS = [
  ['bridge'],
  ['test'],
  ['services'],
  ['library', 'artwork'],
  ['state'],
  ['components'],
  ['playlists', 'connection'],
  ['playback'],
  ['editors'],
  ['actions'],
  ['views', 'collection'],
  ['app'],
];

const importDirection = LAYERS.flatMap((layer, level) => {
  const above = LAYERS.slice(level).flat();
  return layer.map((folder) => {
    const below = LAYERS.slice(0, level).flat();
    const forbidden = above.filter((other) => other !== folder && other !== 'test');
    return {
      files: [`src/${folder}/**/*.{ts,tsx}`],
      rules: {
        'no-restricted-imports': [
          'error',
          {
            patterns:
              forbidden.length === 0
                ? []
                : [
                    {
                      group: forbidden.map((other) => `**/${other}/**`),
                      message: `${folder}/ may import only from ${below.length ? below.join(', ') : 'the files at the top of src'}: imports run from features down to shared code.`,
                    },
                  ],
          },
        ],
      },
    };
  });
});

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'bench/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}', 'vite.config.ts', 'vite.bridge.config.ts'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Unused names are the compiler's to report (noUnusedLocals, noUnusedParameters).
      '@typescript-eslint/no-unused-vars': 'off',
    },
  },
  ...importDirection,
);
