// Benchmarks that print figures (not tests): `npm run bench:tick`.
import { defineConfig } from 'vitest/config';
import base from './vite.config';

export default defineConfig({
  ...base,
  test: { ...base.test, include: ['src/bench/**/*.bench.tsx'] },
});
