// Makes the README's pictures of the windows: `quelvar` on a scratch home
// with a job of two local folders, its pages in headless Chromium as the
// page suites drive them. The profile window after the job's first run,
// then the location panel of the job's second folder set to an SFTP server.
// Usage: QUELVAR_STAGE=build/stage node docs/make-screenshots.mjs [folder]
// (the pictures go to docs/ unless a folder is named; optipng, where it is
// installed, makes them smaller).
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { closeBrowser, launchWithJob } from '../tests/ui/pages/harness.mjs';
import { apply, chooseKind, locationRow, openPanel, typeInto } from '../tests/ui/pages/wizardpanel.mjs';

const folder = process.argv[2] ?? dirname(fileURLToPath(import.meta.url));
const limit = 60000;
const jobName = 'Photos';
// The location panel's kind of an SFTP server.
const sftpKind = 5;

const world = await launchWithJob(jobName, {
  'notes.txt': 'The first sample file.\n',
  'holiday.jpg': 'not really a picture\n',
  'readme.txt': 'Kept alike by Quelvar.\n',
});
try {
  if (world.skip) throw new Error(world.skip);
  await pictures();
} finally {
  await world.close();
  await closeBrowser();
}

async function pictures() {
  const page = await world.openPage();
  page.setDefaultTimeout(limit);
  await page.setViewportSize({ width: 860, height: 560 });
  await page.waitForFunction(() => document.body.dataset.ready === 'yes');
  await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(jobName)}))`);
  await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted, jobName);

  // A first run finds every file new and asks whether to go on.
  await page.click('#synchronise');
  await page.waitForSelector('#tabs [data-tab="warning"]');
  await page.click('#tabs [data-tab="warning"]');
  await page.click('#messages tr.message button.answer:text-is("Ignore")');
  await page.waitForFunction(() => {
    const job = document.querySelector('#jobs li.selected');
    return job && !['3', '4', '5'].includes(job.dataset.status) && !document.getElementById('synchronise').disabled
      && document.getElementById('progress').dataset.state === '0';
  });
  await page.click('#tabs [data-tab="all"]');
  await page.waitForFunction(() => document.querySelectorAll('#messages tr.message').length > 1);
  await save(page, 'profile-window');

  await openPanel(page, jobName);
  await chooseKind(page, sftpKind, 'User name');
  await page.fill(`${locationRow} input`, 'sftp://sftp.example.net/backup');
  await apply(page);
  await typeInto(page, 'User name', 'me');
  await page.locator('#wizard').scrollIntoViewIfNeeded();
  await save(page, 'location-panel');
}

async function save(page, name) {
  const path = join(folder, `${name}.png`);
  await page.screenshot({ path });
  const smaller = spawnSync('optipng', ['-quiet', '-o5', '-strip', 'all', path]);
  console.log(smaller.error ? `${path} (optipng is not installed: kept as Chromium made it)` : path);
}
