// The harness for running the embedded script modules under node:test.
export { loadModules, scriptPath, SOURCE_ROOT, PAYLOAD_DIR_VARIABLE, HarnessError } from './shim.mjs';
export { rpcModule, rpcControl, MessageSequence, MessageOption, RemoteObject, ERR_REQUEST_FAILED } from './rpc_mock.mjs';
export { accessCtrlModule, accessCtrlControl, GrantStatus } from './access_ctrl_mock.mjs';
export { captureConsole, useConsoleCapture } from './console_capture.mjs';
export { fakeNative, fakeCallObject, NoteParcelable } from './fakes.mjs';
export { seedFromEnvironment, makeRandom } from './random.mjs';
