// Fills the about window from the program: texts only as text.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  const name = external.GetAppName();
  document.title = name;
  document.getElementById('name').textContent = name;
  document.getElementById('version').textContent = external.GetAppVersionUserStr();
  const site = external.GetContactURL();
  const link = document.getElementById('site');
  if (/^https?:\/\//i.test(site)) {
    link.href = site;
    link.textContent = site;
  }
});
