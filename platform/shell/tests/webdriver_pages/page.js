const shell = window.__VELLORA__;
document.getElementById('button').addEventListener('click', async () => {
  const answer = await shell.invoke('echo', { pressed: true });
  document.getElementById('answer').textContent = JSON.stringify(answer);
});
