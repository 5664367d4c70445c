// Benchmarks of the embedded scripts under Node, each against its peer in
// the same run: one warm run, then the medians of timed batches.
//   node script_modules/bench/run.mjs
import { performance } from 'node:perf_hooks';
import {
  NoteParcelable, MessageSequence, MessageOption, fakeCallObject, fakeNative,
} from '../tests/harness/index.mjs';
import { loadAppModules } from '../tests/app_modules.mjs';

const SAMPLES = 15;

// The scripts log on every call; the engine's log is not what is measured.
for (const level of ['log', 'debug']) {
  console[level] = () => {};
}

const modules = await loadAppModules();
const Caller = modules.get('application.Caller');
const Callee = modules.get('application.Callee');
const Context = modules.get('application.Context');

// Median time per operation of the subject and of its peer, their batches
// interleaved so that neither gains from running later.
async function measurePair(batch, subject, peer) {
  await subject(batch); // warm run
  await peer(batch);
  const times = [[], []];
  for (let i = 0; i < SAMPLES; i++) {
    for (const [index, operation] of [subject, peer].entries()) {
      const start = performance.now();
      await operation(batch);
      times[index].push((performance.now() - start) / batch);
    }
  }
  return times.map((list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)]);
}

function report(subject, peer, subjectTime, peerTime, limit) {
  const ratio = subjectTime / peerTime;
  process.stdout.write(`${subject}: ${(subjectTime * 1e3).toFixed(2)} us, ${peer}: ${(peerTime * 1e3).toFixed(2)} us\n`);
  process.stdout.write(`ratio ${subject} / ${peer} = ${ratio.toFixed(3)} (limit ${limit.toFixed(2)}) ` +
    `${ratio <= limit ? 'ok' : 'OVER'}\n`);
}

// Caller.call round trip with a 64-byte parcelable against sending the same
// bytes to the same callee straight through the rpc mock.
{
  const note = new NoteParcelable(7, 'x'.repeat(27));
  if (note.size !== 64) {
    throw new Error(`the parcelable marshals to ${note.size} bytes`);
  }
  const callee = new Callee('bench');
  callee.on('echo', (data) => {
    const argument = new NoteParcelable();
    data.readParcelable(argument);
    return argument;
  });
  const caller = new Caller(fakeCallObject(callee));
  const viaCaller = async (batch) => {
    for (let i = 0; i < batch; i++) {
      await caller.call('echo', note);
    }
  };
  const bare = async (batch) => {
    for (let i = 0; i < batch; i++) {
      const data = MessageSequence.create();
      data.writeString('echo');
      data.writeParcelable(note);
      const reply = MessageSequence.create();
      const result = await callee.sendMessageRequest(1, data, reply, new MessageOption());
      if (result.errCode !== 0) {
        throw new Error(`bare request failed: ${result.errCode}`);
      }
      data.reclaim();
      reply.reclaim();
    }
  };
  report('Caller.call', 'sendMessageRequest', ...await measurePair(2000, viaCaller, bare), 1.5);
}

// EventHub.emit to 1,000 callbacks against a plain loop over a copy of the
// same array.
{
  const hub = new Context(fakeNative().native).eventHub;
  let sum = 0;
  const callbacks = Array.from({ length: 1000 }, (_, i) => (value) => {
    sum += value + i;
  });
  for (const callback of callbacks) {
    hub.on('bench', callback);
  }
  const emit = async (batch) => {
    for (let i = 0; i < batch; i++) {
      hub.emit('bench', 1);
    }
  };
  const plain = async (batch) => {
    for (let i = 0; i < batch; i++) {
      const copy = callbacks.slice();
      for (let j = 0; j < copy.length; j++) {
        copy[j].call(hub, 1);
      }
    }
  };
  report('EventHub.emit', 'plain loop', ...await measurePair(500, emit, plain), 1.5);
  if (sum === 0) {
    throw new Error('no callback ran');
  }
}
