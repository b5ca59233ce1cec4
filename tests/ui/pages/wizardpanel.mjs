// The location panel of the profile page and the program's browse dialog as
// a user drives them, for the suites that point a job's folder somewhere.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

const limit = 60000;

export const rowOf = (caption) => `#wizard .wizard-row:has(> label.caption:text-is(${JSON.stringify(caption)}))`;
export const locationRow = rowOf('Location');
export const browseDialog = 'dialog.quelvar-dialog';

// Opens the panel for the second folder of the job.
export async function openPanel(page, jobName) {
  await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(jobName)}))`);
  await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted,
    jobName, { timeout: limit });
  await page.click('#folders tbody tr:nth-child(2) button.location');
  await page.waitForSelector(locationRow, { timeout: limit });
}

// Until the row of the caption shows the text: the same, ending in it, or,
// for a password row, its mask in place of any text.
async function rowShows(page, caption, wanted, mode) {
  await page.waitForFunction(({ name, text, how }) => {
    const field = [...document.querySelectorAll('#wizard .wizard-row')]
      .find((row) => row.querySelector('label.caption')?.textContent === name)?.querySelector('input');
    if (!field) return false;
    if (field.type === 'password') return field.value === '' && field.placeholder !== '';
    return how === 'ending' ? field.value.endsWith(text) : field.value === text;
  }, { name: caption, text: wanted, how: mode }, { timeout: limit });
}

export async function locationShows(page, text, { ending = false } = {}) {
  await rowShows(page, 'Location', text, ending ? 'ending' : 'equal');
}

export async function applyLocation(page, text) {
  await page.fill(`${locationRow} input`, text);
  await page.click('#wizard button.apply');
  await locationShows(page, text);
}

// The browse button's local picker is drawn in the page, which does not wait
// in the call; the pick becomes the location (`shown`) and is applied.
export async function pickLocally(page, path, shown) {
  await page.click(`${locationRow} button.helper`);
  await page.waitForSelector('dialog.quelvar-picker[open]', { timeout: limit });
  await page.fill('dialog.quelvar-picker .path', path);
  await page.click('dialog.quelvar-picker .ok');
  await locationShows(page, shown);
  await page.click('#wizard button.apply');
  await locationShows(page, shown);
}

// A new kind brings its own wizard, whose rows are drawn anew.
export async function chooseKind(page, kind, firstRow) {
  await page.selectOption('#wizard-kind', String(kind));
  await page.waitForSelector(rowOf(firstRow), { timeout: limit });
}

// A row's text takes effect when it is left; the rows are then drawn anew.
// A password row shows its mask, never the text, once it is stored.
export async function typeInto(page, caption, value) {
  const input = `${rowOf(caption)} input`;
  await page.fill(input, value);
  await page.$eval(input, (made) => made.dispatchEvent(new Event('change')));
  await rowShows(page, caption, value, 'equal');
}

export async function apply(page) {
  await page.click('#wizard button.apply');
}

// The dialog has read a folder (that lists `name`, when given): its list is
// drawn and OK takes a click. A dialog that does not get there says what its
// status line shows.
export async function dialogListed(page, name) {
  try {
    if (name !== null) {
      await page.waitForSelector(`${browseDialog}[open] [data-control="221"] li:text-is(${JSON.stringify(name)})`,
        { timeout: limit });
    }
    await page.waitForSelector(`${browseDialog} [data-control="1"]:not([disabled])`, { timeout: limit });
  } catch (error) {
    const shown = await page.$$eval(`${browseDialog} .status, ${browseDialog} li, ${browseDialog} input`,
      (made) => made.map((each) => each.value ?? each.textContent)).catch(() => []);
    throw new Error(`the dialog lists no "${name}": ${JSON.stringify(shown)}`, { cause: error });
  }
}

export async function dialogStatus(page) {
  return page.textContent(`${browseDialog} .status`);
}

export async function dialogGone(page) {
  await page.waitForFunction((selector) => !document.querySelector(selector), browseDialog, { timeout: limit });
}

// What the status line shows while a task runs.
const busyTexts = ['Opening ', 'Reading the folder '];

// The dialog failed: its status line says why and only Cancel is left.
export async function dialogFailed(page) {
  await page.waitForFunction(({ selector, busy }) => {
    const text = document.querySelector(`${selector} .status`)?.textContent ?? '';
    return text !== '' && !busy.some((start) => text.startsWith(start));
  }, { selector: browseDialog, busy: busyTexts }, { timeout: 2 * limit });
  for (const control of [1, 222, 223, 224]) {
    const disabled = await page.$eval(`${browseDialog} [data-control="${control}"]`,
      (made) => made.disabled === true || made.classList.contains('disabled'));
    assert.ok(disabled, `control ${control} is disabled`);
  }
  assert.equal(await page.isDisabled(`${browseDialog} [data-control="2"]`), false);
  return dialogStatus(page);
}

export async function cancelDialog(page) {
  await page.click(`${browseDialog} [data-control="2"]`);
  await dialogGone(page);
}

export async function openDialog(page) {
  await page.click(`${locationRow} button.helper`);
  await page.waitForSelector(`${browseDialog}[open]`, { timeout: limit });
}

// A public key's SHA-256 fingerprint as OpenSSH shows it.
export function fingerprintOf(publicKey) {
  const shown = spawnSync('ssh-keygen', ['-l', '-E', 'sha256', '-f', '-'], { input: publicKey, encoding: 'utf8' });
  assert.equal(shown.status, 0, shown.stderr);
  return shown.stdout.split(' ')[1];
}

const questionBox = 'dialog.quelvar-box[open]';

// The text of the question the page asks, once it asks one.
export async function questionAsked(page) {
  await page.waitForSelector(questionBox, { timeout: 2 * limit });
  return page.textContent(`${questionBox} p`);
}

export async function answerQuestion(page, button) {
  await page.click(`${questionBox} .buttons button:text-is(${JSON.stringify(button)})`);
  await page.waitForSelector(questionBox, { state: 'detached', timeout: limit });
}

// Until the browse dialog's status line shows the text; a status line that
// never does is named in the failure.
export async function statusShows(page, text) {
  try {
    await page.waitForFunction(({ selector, wanted }) =>
      document.querySelector(`${selector} .status`)?.textContent === wanted,
    { selector: browseDialog, wanted: text }, { timeout: 2 * limit });
  } catch (error) {
    throw new Error(`the status line shows "${await dialogStatus(page).catch(() => '')}", not "${text}"`,
      { cause: error });
  }
}
