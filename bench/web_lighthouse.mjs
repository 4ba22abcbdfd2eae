// Lighthouse on the page for bench/run web (bench/web.mjs): its mobile preset (a mid-range
// phone on a slow 4G network), simulated as Lighthouse scores it and applied (the network
// and a 4x slower CPU imposed on the browser), and its desktop preset, with the figures
// the Performance score is made of. The applied run also gives the main thread's tasks
// over 50 ms from the first paint to the first screen typed, on one clock (the page marks
// that moment "shindan-first-screen"); a simulated run's tasks are on the simulation's.
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const audits = {
  fcp: 'first-contentful-paint',
  lcp: 'largest-contentful-paint',
  tbt: 'total-blocking-time',
  cls: 'cumulative-layout-shift',
  si: 'speed-index',
  tti: 'interactive',
};

async function loadLighthouse(tests) {
  const require = createRequire(path.join(tests, 'package.json'));
  const lighthouse = await import(pathToFileURL(require.resolve('lighthouse')).href);
  const desktop = await import(pathToFileURL(path.join(path.dirname(require.resolve('lighthouse/package.json')),
    'core/config/desktop-config.js')).href);
  return { lighthouse: lighthouse.default, desktop: desktop.default };
}

// One Lighthouse run of each preset on the page at url, in the browser given (puppeteer's).
export async function lighthouseFigures(browser, url, tests) {
  const { lighthouse, desktop } = await loadLighthouse(tests);
  const figures = {};
  const presets = [['mobile', undefined, 'simulate'], ['mobile, applied', undefined, 'devtools'], ['desktop', desktop, 'simulate']];
  for (const [preset, config, throttlingMethod] of presets) {
    const page = await browser.newPage();
    try {
      const flags = { output: 'json', logLevel: 'error', onlyCategories: ['performance'], throttlingMethod };
      const { lhr } = await lighthouse(url, flags, config, page);
      if (lhr.runtimeError) throw new Error(`Lighthouse ${preset}: ${lhr.runtimeError.message}`);
      const figure = { score: Math.round(lhr.categories.performance.score * 100) };
      for (const [name, id] of Object.entries(audits)) figure[name] = lhr.audits[id].numericValue;
      // The first paint, the mark, and every task over 50 ms between them.
      const timings = lhr.audits['user-timings'].details?.items ?? [];
      const mark = timings.find((item) => item.name === 'shindan-first-screen');
      const paint = throttlingMethod === 'devtools' ? figure.fcp : lhr.audits.metrics.details.items[0].observedFirstContentfulPaint;
      figure.firstScreen = mark ? mark.startTime : null;
      figure.observedFirstPaint = paint;
      const tasks = lhr.audits['long-tasks'].details?.items ?? [];
      figure.longTasks = tasks.filter((task) => task.duration > 50);
      figure.longTasksBeforeFirstScreen = mark && throttlingMethod === 'devtools'
        ? figure.longTasks.filter((task) => task.startTime + task.duration > paint && task.startTime < mark.startTime)
        : null;
      figures[preset] = figure;
    } finally {
      await page.close();
    }
  }
  return figures;
}
