// Where an error box opens, in a real browser: `quelvar` on a scratch home
// with the profile window and, opened after it, the options window. An
// error of the profile window's own action (Help topics, which reports the
// missing help file, from its menu bar or by its key) opens in the profile
// window's page, not in the page opened last, and the profile window takes
// clicks again once it is answered.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchWithJob, screenshot, skipWithoutBrowser } from './harness.mjs';

const limit = 60000;
const jobName = 'Boxes';
const box = 'dialog.quelvar-box[open]';

let world;
let profile;
let options;

before(async () => {
  world = await launchWithJob(jobName, { 'a.txt': 'a' });
  if (world.skip) return;
  profile = await world.openPage();
  await profile.setViewportSize({ width: 1024, height: 800 });
  await profile.waitForFunction(() => document.body.dataset.ready === 'yes'
    && document.querySelectorAll('.quelvar-menu-bar li').length === 6, null, { timeout: limit });
  await profile.click(`#jobs li:has(> .name:text-is(${JSON.stringify(jobName)}))`);
  await profile.click('#options');
  options = await world.openPage();
  await options.waitForSelector('.quelvar-tree li', { timeout: limit });
});
after(async () => { await world?.close(); });

// The text of the box the page shows, once it shows one; the box is
// answered with its last button, which declines.
async function boxIn(page) {
  await page.waitForSelector(box, { timeout: limit });
  const text = await page.textContent(`${box} p`);
  return text;
}

async function declineBox(page) {
  await page.click(`${box} .buttons button:last-child`);
  await page.waitForSelector(box, { state: 'detached', timeout: limit });
}

describe('an error box', () => {
  for (const [how, ask] of [
    ['its menu bar', async () => {
      await profile.click('.quelvar-menu-bar li:text-is("Help")');
      await profile.click('div.quelvar-menu > ul > li:has(> span:text-is("Help topics"))');
    }],
    ['its key', () => profile.keyboard.press('F1')],
  ]) {
    test(`of Help topics asked by the profile window through ${how} opens in the profile window`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      await profile.bringToFront();
      await ask();
      const text = await boxIn(profile);
      assert.match(text, /quelvar\.chm/, text);
      assert.equal(await options.$(box), null, 'the options window shows no box');
      await screenshot(profile, 'error-box-profile-window');
      await declineBox(profile);
      // The profile window waits for nothing any more.
      await profile.click('.quelvar-menu-bar li:text-is("Help")');
      await profile.waitForSelector('div.quelvar-menu > ul > li', { timeout: limit });
      await profile.keyboard.press('Escape');
      await profile.waitForSelector('div.quelvar-menu', { state: 'detached', timeout: limit });
    });
  }
});
