// Benchmarks of the UI component modules under Node, each against its peer
// in the same run: one warm run, then the best of interleaved timed runs
// (the machine is shared; the best run is the one least disturbed by it).
//   node ui_components/bench/run.mjs
import { performance } from 'node:perf_hooks';
import { MessageSequence, MessageOption } from '../../script_modules/tests/harness/index.mjs';
import { loadComponentModule } from '../tests/harness.mjs';

const SAMPLES = 21;

const { TreeView } = await loadComponentModule('lumoui.advanced.TreeView');
const { cloudExtension } = await loadComponentModule('data.cloudExtension');

// Best time of the subject and of its peer, their runs interleaved so that
// neither gains from running later.
function measurePair(subject, peer) {
  subject();  // warm run
  peer();
  const times = [[], []];
  for (let i = 0; i < SAMPLES; i++) {
    for (const [index, operation] of [subject, peer].entries()) {
      const start = performance.now();
      operation();
      times[index].push(performance.now() - start);
    }
  }
  return times.map((list) => Math.min(...list));
}

function report(subject, peer, [subjectTime, peerTime], limit) {
  const ratio = subjectTime / peerTime;
  process.stdout.write(`${subject}: ${subjectTime.toFixed(2)} ms, ${peer}: ${peerTime.toFixed(2)} ms\n`);
  process.stdout.write(`ratio ${subject} / ${peer} = ${ratio.toFixed(3)} (limit ${limit.toFixed(2)}) ` +
    `${ratio <= limit ? 'ok' : 'OVER'}\n`);
}

// 10,000 nodes over 50 levels (200 chains of 50), then a full depth-first
// walk, against a bare array-of-children tree doing the same.
{
  const NODES = 10000;
  const LEVELS = 50;
  const viaModel = () => {
    const utils = new TreeView.ListNodeUtils();
    for (let id = 1; id <= NODES; id++) {
      const level = (id - 1) % LEVELS;
      if (!utils.addNode(level === 0 ? null : id - 1, id, { primaryTitle: `node ${id}` })) {
        throw new Error(`node ${id} refused: ${utils.lastError}`);
      }
    }
    let seen = 0;
    utils.traverseNodeDF(() => {
      seen++;
    });
    if (seen !== NODES) {
      throw new Error(`the walk saw ${seen} nodes`);
    }
  };
  const bare = () => {
    const root = { id: -1, children: [] };
    const byId = new Map([[-1, root]]);
    for (let id = 1; id <= NODES; id++) {
      const level = (id - 1) % LEVELS;
      const node = { id, title: `node ${id}`, children: [] };
      byId.get(level === 0 ? -1 : id - 1).children.push(node);
      byId.set(id, node);
    }
    let seen = 0;
    const stack = [...root.children];
    while (stack.length > 0) {
      const node = stack.pop();
      seen++;
      stack.push(...node.children);
    }
    if (seen !== NODES) {
      throw new Error(`the walk saw ${seen} nodes`);
    }
  };
  report('ListNodeUtils add and walk', 'bare tree', measurePair(viaModel, bare), 2);
}

// 10,000 value-bucket entries (numbers, reals, texts in turn) decoded by the
// database stub's insert, against the rpc mock's raw reads of the bytes.
{
  const ENTRIES = 10000;
  const data = new MessageSequence();
  data.writeString('table');
  data.writeInt(1);
  data.writeInt(ENTRIES);
  for (let i = 0; i < ENTRIES; i++) {
    data.writeString(`k${i}`);
    const tag = 1 + (i % 3);
    data.writeInt(tag);
    if (tag === 1) {
      data.writeLong(i);
    } else if (tag === 2) {
      data.writeDouble(i + 0.5);
    } else {
      data.writeString(`v${i}`);
    }
  }
  data.writeInt(0);
  let entries = 0;
  const stub = cloudExtension.createCloudDBStub({
    insert: (table, values) => {
      entries = Object.keys(values[0]).length;
      return [];
    },
  });
  const viaStub = () => {
    data.rewindRead(0);
    if (stub.onRemoteMessageRequest(1, data, new MessageSequence(), new MessageOption()) !== true || entries !== ENTRIES) {
      throw new Error('the stub refused the buckets');
    }
  };
  const raw = () => {
    data.rewindRead(0);
    data.readString();
    data.readInt();
    const count = data.readInt();
    const bucket = {};
    for (let i = 0; i < count; i++) {
      const key = data.readString();
      const tag = data.readInt();
      bucket[key] = tag === 1 ? data.readLong() : tag === 2 ? data.readDouble() : data.readString();
    }
    data.readInt();
    if (Object.keys(bucket).length !== ENTRIES) {
      throw new Error('raw reads lost entries');
    }
  };
  report('CloudDbStub insert decode', 'raw reads', measurePair(viaStub, raw), 1.5);
}
