// Lighthouse on the page, in its mobile and its desktop settings (headless Chromium): the
// layout holds still as the page loads (Cumulative Layout Shift under 0.01), and
// Accessibility, Best Practices and SEO score 100.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import lighthouse from 'lighthouse';
import desktop from 'lighthouse/core/config/desktop-config.js';

import { launchBrowser, serveSite } from './support.mjs';

let server;
let browser;

before(async () => {
  [server, browser] = await Promise.all([serveSite(), launchBrowser()]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const categories = ['performance', 'accessibility', 'best-practices', 'seo'];

describe('Lighthouse', () => {
  for (const [name, config] of [['mobile', undefined], ['desktop', desktop]]) {
    test(name, async (t) => {
      const page = await browser.browser.newPage();
      const { lhr } = await lighthouse(server.url, { output: 'json', logLevel: 'error', onlyCategories: categories }, config, page);
      assert.equal(lhr.runtimeError, undefined, lhr.runtimeError?.message);
      const scores = Object.fromEntries(categories.map((category) => [category, Math.round(lhr.categories[category].score * 100)]));
      const shift = lhr.audits['cumulative-layout-shift'].numericValue;
      t.diagnostic(`${name}: ${JSON.stringify(scores)}, Cumulative Layout Shift ${shift.toFixed(4)}`);
      const failing = Object.entries(lhr.audits).filter(([, audit]) => audit.score !== null && audit.score < 1)
        .filter(([id]) => categories.slice(1).some((c) => lhr.categories[c].auditRefs.some((ref) => ref.id === id && ref.weight > 0)))
        .map(([id, audit]) => `${id}: ${audit.title}`);
      assert.deepEqual({ accessibility: scores.accessibility, bestPractices: scores['best-practices'], seo: scores.seo },
        { accessibility: 100, bestPractices: 100, seo: 100 }, failing.join('\n'));
      assert.ok(shift < 0.01, `Cumulative Layout Shift ${shift}`);
      await page.close();
    });
  }
});
