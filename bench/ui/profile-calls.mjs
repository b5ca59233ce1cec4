// How long the profile page's calls take with many messages: `quelvar` on a
// scratch home whose job copies 10,000 new files, its page in headless
// Chromium. The first run gives a message per file. Then every file is
// rewritten, and while a second run analyses and copies them all again
// the page pages forth and back through the first run's messages; after it,
// through every one of them from the first page to the last. The page's
// shim times every call both ways; beside them stands a bare synchronous
// XHR round trip to the same server, made after each page turn. The aim:
// no call over 50 ms.
// Usage: node bench/ui/profile-calls.mjs   (./dev.sh bench; QUELVAR_STAGE is
// the staged program, QUELVAR_UI_BENCH_FILES another number of files,
// QUELVAR_UI_BENCH_TIMES a file for every call's time as JSON)
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { closeBrowser, launchWithJob } from '../../tests/ui/pages/harness.mjs';

const fileCount = Number(process.env.QUELVAR_UI_BENCH_FILES) || 10000;
const aimMs = 50;
// A state the page reaches however loaded the machine: waits are long.
const limit = 600000;

const fileName = (index) => `file-${String(index).padStart(5, '0')}.txt`;

// Every file's name and text; `edit` tells one version from another.
const files = (edit) => Object.fromEntries(
  Array.from({ length: fileCount }, (_, index) => [fileName(index), `file ${index}${edit}`]));

const world = await launchWithJob('Bench', files(''));

try {
  if (world.skip) {
    console.log(`ui bench skipped: ${world.skip}`);
  } else {
    await bench();
  }
} finally {
  // The shared browser would keep node running after the report.
  await closeBrowser();
}

// What the bench does now, for a run that seems to stand still.
function phase(text) { console.log(`${new Date().toISOString().slice(11, 19)} ${text}`); }

async function bench() {
  // The program's number, for a profiler to attach to.
  phase(`opening the profile page of program ${world.program.pid}`);
  const page = await world.openPage();
  page.setDefaultTimeout(limit);
  // A fault in the page stops its paging: said at once, not after the wait.
  page.on('pageerror', (error) => phase(`page error: ${error.message}`));
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  await page.click('#jobs li:has(> .name:text-is("Bench"))');
  await page.waitForFunction(() => document.getElementById('job-name').textContent === 'Bench');
  await installProbes(page);
  await page.evaluate(() => window.quelvarCallTimes.start());

  // First run: every file is new, so the run asks whether to go on.
  phase('first run');
  await page.click('#synchronise');
  // The questions answered so far: their messages stay, buttons and all.
  const answered = [await answerQuestion(page, [])];
  phase('first run: answered, copying');
  await idle(page);
  const newMessages = await messagesIn(page, 'new', fileCount);
  console.log(`first run: ${newMessages} messages of new files for ${fileCount} new files`);
  assert.equal(newMessages, fileCount, 'a message per new file');

  // Second run: every file changed. The page turns the first run's pages
  // forth to the last and back to the first (or until the run has gone on)
  // while the run analyses, until it asks whether to go on, and again, once
  // answered, while it copies every file.
  phase('changing every file');
  for (const [file, text] of Object.entries(files(', changed'))) await writeFile(join(world.left, file), text);
  phase('second run');
  await showTab(page, 'new');
  await page.click('#synchronise');
  const analysing = await page.evaluate((known) => pageForthAndBack(() => !questionAsked(known)), answered.length);
  answered.push(await answerQuestion(page, answered));
  phase('second run: answered, paging while it copies');
  await showTab(page, 'new');
  const copying = await page.evaluate(() => pageForthAndBack(() => runGoing()));
  const during = { turns: analysing.turns + copying.turns, bare: [...analysing.bare, ...copying.bare] };
  console.log(`second run: ${analysing.turns} page turns while it analysed, ${copying.turns} while it copied`);
  await idle(page);
  const changedMessages = await messagesIn(page, 'changed', fileCount);
  console.log(`second run: ${changedMessages} messages of changed files for ${fileCount} changed files`);
  assert.equal(changedMessages, fileCount, 'a message per changed file');

  // The first run's messages from the first page to the last: every one
  // is reached.
  phase('paging through the new files');
  await showTab(page, 'new');
  await page.evaluate(() => pageToStart());
  const after = await page.evaluate(() => pageToEnd());
  const count = await page.evaluate(() => tabCount('new'));
  console.log(`after it: ${after.rows} rows on ${after.turns + 1} pages of ${count} messages of new files`);
  assert.equal(after.rows, count, 'paging reaches every message');
  const bare = [...during.bare, ...after.bare];

  const times = await page.evaluate(() => window.quelvarCallTimes.take());
  // Every call's time, to set beside a profile of the program.
  if (process.env.QUELVAR_UI_BENCH_TIMES) {
    await writeFile(process.env.QUELVAR_UI_BENCH_TIMES, JSON.stringify({ ...times, bare }));
  }
  report(times, bare, { during: during.turns, after: after.turns });
}

function percentile(sorted, share) {
  return sorted.length ? sorted[Math.max(0, Math.ceil(share * sorted.length) - 1)] : 0;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { count: sorted.length, p99: percentile(sorted, 0.99), max: sorted.at(-1) ?? 0 };
}

// The time of day, to the millisecond, when a call began.
function clock(at) { return new Date(at).toISOString().slice(11, 23); }

function report(times, bare, turns) {
  const base = summary(bare);
  const over = (values) => values.filter((ms) => ms > aimMs).length;
  const line = (label, values) => {
    const shown = summary(values);
    const ratio = (value, reference) => (reference > 0 ? (value / reference).toFixed(1) : '-');
    console.log(`${label.padEnd(26)} ${String(shown.count).padStart(8)} ${shown.p99.toFixed(1).padStart(8)} ${
      shown.max.toFixed(1).padStart(8)} ${ratio(shown.p99, base.p99).padStart(10)} ${
      ratio(shown.max, base.max).padStart(10)} ${String(over(values)).padStart(8)}`);
    return shown;
  };
  console.log(`${'calls (ms)'.padEnd(26)} ${'count'.padStart(8)} ${'p99'.padStart(8)} ${'max'.padStart(8)} ${
    'p99/bare'.padStart(10)} ${'max/bare'.padStart(10)} ${`>${aimMs}ms`.padStart(8)}`);
  const toProgram = line('page to program', times.toProgram.map((call) => call.ms));
  const toPage = line('program to page', times.toPage.map((call) => call.ms));
  line('bare synchronous XHR', bare);
  console.log(`page turns: ${turns.during} while the second run went, ${turns.after} after it`);
  const slow = [...times.toProgram, ...times.toPage].filter((call) => call.ms > aimMs)
    .sort((a, b) => b.ms - a.ms);
  const worst = Math.max(toProgram.max, toPage.max);
  console.log(worst <= aimMs ? `aim met: no call over ${aimMs} ms`
    : `aim missed: ${slow.length} calls over ${aimMs} ms, the slowest ${
      slow.slice(0, 20).map((call) => `${call.name} ${call.ms.toFixed(1)} ms at ${clock(call.at)}`).join(', ')}`);
}

// The page's own view of its state, for the waits below.
async function installProbes(page) {
  await page.evaluate(() => {
    window.tabCount = (tab) => Number(document.querySelector(`#tabs [data-tab="${tab}"] .count`)?.textContent) || 0;
    // A question beyond the `known` ones waits for its answer.
    window.questionAsked = (known) => tabCount('warning') > known &&
      document.getElementById('progress').dataset.state !== '0';
    // The page turned: drawn again (each drawing marks the body ready);
    // true when the pager shows another range then.
    const turned = (button) => new Promise((resolve) => {
      const pager = document.getElementById('pager-text');
      const before = pager.textContent;
      const observer = new MutationObserver(() => {
        observer.disconnect();
        resolve(pager.textContent !== before);
      });
      observer.observe(document.body, { attributes: true, attributeFilter: ['data-ready'] });
      document.getElementById(button).click();
    });
    const bareRoundTrip = () => {
      const request = new XMLHttpRequest();
      const started = performance.now();
      request.open('GET', location.href, false);
      request.send();
      return performance.now() - started;
    };
    const enabled = (button) => !document.getElementById(button).disabled;
    const rowsShown = () => document.querySelectorAll('#messages tr.message').length;
    // While `going` holds, turns the pages forth to the last and back to the
    // first, once, timing a bare round trip after each turn.
    window.pageForthAndBack = async (going) => {
      const shown = { turns: 0, bare: [] };
      let forward = true;
      while (going()) {
        const button = forward ? 'next-page' : 'previous-page';
        if (enabled(button)) {
          await turned(button);
          ++shown.turns;
          shown.bare.push(bareRoundTrip());
        } else if (enabled(forward ? 'previous-page' : 'next-page')) {
          if (!forward) break;
          forward = false;
        } else {
          // One page so far: the run brings more.
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      }
      return shown;
    };
    // A turn that shows the same range again ends the walk: the page
    // cannot go further.
    window.pageToStart = async () => {
      while (enabled('previous-page') && await turned('previous-page'));
    };
    // From here to the last page: the turns, the rows passed and the bare
    // round trips.
    window.pageToEnd = async () => {
      const shown = { turns: 0, rows: rowsShown(), bare: [] };
      while (enabled('next-page')) {
        if (!(await turned('next-page'))) break;
        ++shown.turns;
        shown.rows += rowsShown();
        shown.bare.push(bareRoundTrip());
      }
      return shown;
    };
    // The answered question's run goes on until its progress ends: the job
    // may show as idle before the page hears that it runs again.
    window.runGoing = () => document.getElementById('progress').dataset.state !== '0' || !jobIdle();
    window.jobIdle = () => {
      const job = document.querySelector('#jobs li.selected');
      return Boolean(job) && !['3', '4', '5'].includes(job.dataset.status) && !document.getElementById('synchronise').disabled;
    };
  });
}

async function showTab(page, tab) {
  await page.click(`#tabs [data-tab="${tab}"]`);
  await page.waitForFunction((wanted) => document.querySelector('#tabs .tab.shown')?.dataset.tab === wanted, tab);
}

// Answers the first button of the question asked after the `answered` ones
// (their messages' IDs); answers the new question's ID.
// The count of the tab's messages, shown, once it holds `wanted` of them or
// after a minute.
async function messagesIn(page, tab, wanted) {
  await showTab(page, tab);
  await page.waitForFunction(([shown, count]) => tabCount(shown) >= count, [tab, wanted],
    { polling: 100, timeout: 60000 }).catch(() => {});
  return page.evaluate((shown) => tabCount(shown), tab);
}

async function answerQuestion(page, answered) {
  await page.waitForFunction((known) => questionAsked(known), answered.length, { polling: 100 });
  await showTab(page, 'warning');
  const unanswered = answered.map((id) => `:not([data-id="${id}"])`).join('');
  const row = await page.waitForSelector(`#messages tr.message${unanswered}:has(button.answer)`);
  const id = await row.getAttribute('data-id');
  await (await row.$('button.answer')).click();
  return id;
}

async function idle(page) { await page.waitForFunction(() => jobIdle(), null, { polling: 100 }); }
