/*
 * Copyright (c) 2026 The Mivo Authors.
 *
 * Licensed under the Apache License, Version 2.0 (the "License"); you may
 * not use this file except in compliance with the License. You may obtain
 * a copy of the License at http://www.apache.org/licenses/LICENSE-2.0
 *
 * Unless required by applicable law or agreed to in writing, software
 * distributed under the License is distributed on an "AS IS" BASIS,
 * WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
 */

let rpc = globalThis.requireNapi('rpc');

const EVENT_CALL_NOTIFY = 1;
const REQUEST_SUCCESS = 0;

const ERROR_CODE_INVALID_PARAM = 401;
const ERROR_CODE_CALLER_RELEASED = 16200001;
const ERROR_CODE_CALLEE_INVALID = 16200002;
const ERROR_CODE_INNER_ERROR = 16000050;

const ERROR_MSG_INNER_ERROR = 'Inner Error.';
const ERROR_MSG_MAP = new Map([
  [ERROR_CODE_INVALID_PARAM, 'Invalid input parameter.'],
  [ERROR_CODE_CALLER_RELEASED, 'Caller released. The caller has been released.'],
  [ERROR_CODE_CALLEE_INVALID, 'Callee invalid. The callee does not exist.'],
  [ERROR_CODE_INNER_ERROR, ERROR_MSG_INNER_ERROR],
]);

class BusinessError extends Error {
  constructor(code) {
    super(ERROR_MSG_MAP.has(code) ? ERROR_MSG_MAP.get(code) : ERROR_MSG_INNER_ERROR);
    this.code = code;
  }
}

// A missing call object counts as a vanished callee.
function isCalleeGone(callObj) {
  return callObj == null || callObj.callee == null;
}

class Caller {
  constructor(obj) {
    console.log('Caller::constructor obj is ' + typeof obj);
    this.__call_obj__ = obj;
    this.releaseState = false;
  }

  callCheck(method, data) {
    if (typeof method !== 'string' || typeof data !== 'object') {
      console.log('Caller callCheck ' + typeof method + ' ' + typeof data);
      return new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (method === '' || data == null) {
      console.log('Caller callCheck ' + method + ', ' + data);
      return new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (this.releaseState === true) {
      console.log('Caller callCheck this.callee release');
      return new BusinessError(ERROR_CODE_CALLER_RELEASED);
    }
    if (isCalleeGone(this.__call_obj__)) {
      console.log('Caller callCheck this.callee is nullptr');
      return new BusinessError(ERROR_CODE_CALLEE_INVALID);
    }
    return null;
  }

  buildMsgData(method, data) {
    let msgData = rpc.MessageSequence.create();
    msgData.writeString(method);
    msgData.writeParcelable(data);
    return msgData;
  }

  async call(method, data) {
    let checkError = this.callCheck(method, data);
    if (checkError != null) {
      throw checkError;
    }

    console.log('Caller call msgData rpc.MessageSequence create');
    let msgData = this.buildMsgData(method, data);
    let msgReply = rpc.MessageSequence.create();

    let reply;
    let sendError = null;
    try {
      let status = await this.__call_obj__.callee.sendMessageRequest(
        EVENT_CALL_NOTIFY, msgData, msgReply, new rpc.MessageOption());
      console.log('Caller call msgData rpc.sendMessageRequest called');
      if (status.errCode !== REQUEST_SUCCESS) {
        msgData.reclaim();
        msgReply.reclaim();
        console.log('Caller call return errCode ' + status.errCode);
        sendError = new BusinessError(status.errCode);
      } else {
        reply = status.reply;
      }
    } catch (error) {
      console.log('Caller call msgData rpc.sendMessageRequest error ' + error);
    }
    if (sendError != null) {
      throw sendError;
    }

    let retval;
    let str;
    try {
      retval = reply.readInt();
      str = reply.readString();
    } catch (error) {
      msgData.reclaim();
      msgReply.reclaim();
      console.log('Caller call msgData sendMessageRequest retval error');
      throw new BusinessError(ERROR_CODE_INNER_ERROR);
    }
    if (retval !== REQUEST_SUCCESS || str !== 'object') {
      console.log('Caller call retval is [' + retval + '], str [' + str + ']');
      msgData.reclaim();
      msgReply.reclaim();
      throw new BusinessError(retval);
    }
    msgData.reclaim();
    msgReply.reclaim();

    console.log('Caller call msgData sendMessageRequest end');
  }

  async callWithResult(method, data) {
    // String() so that a symbol is logged and rejected, not thrown.
    console.log('Caller callWithResult method [' + String(method) + ']');
    let checkError = this.callCheck(method, data);
    if (checkError != null) {
      throw checkError;
    }

    console.log('Caller callWithResult msgData rpc.MessageSequence create');
    let msgData = this.buildMsgData(method, data);
    let msgReply = rpc.MessageSequence.create();

    let reply;
    let sendError = null;
    try {
      let status = await this.__call_obj__.callee.sendMessageRequest(
        EVENT_CALL_NOTIFY, msgData, msgReply, new rpc.MessageOption());
      console.log('Caller callWithResult msgData rpc.sendMessageRequest called');
      if (status.errCode !== REQUEST_SUCCESS) {
        msgData.reclaim();
        msgReply.reclaim();
        console.log('Caller callWithResult return errCode ' + status.errCode);
        sendError = new BusinessError(status.errCode);
      } else {
        reply = status.reply;
      }
    } catch (error) {
      console.log('Caller call msgData rpc.MessageSequence error ' + error);
    }
    if (sendError != null) {
      throw sendError;
    }

    let retval;
    let str;
    try {
      retval = reply.readInt();
      str = reply.readString();
    } catch (error) {
      msgData.reclaim();
      msgReply.reclaim();
      console.log('Caller callWithResult msgData sendMessageRequest retval error');
      throw new BusinessError(ERROR_CODE_INNER_ERROR);
    }
    if (retval !== REQUEST_SUCCESS || str !== 'object') {
      console.log('Caller callWithResult retval is [' + retval + '], str [' + str + ']');
      msgData.reclaim();
      msgReply.reclaim();
      throw new BusinessError(retval);
    }
    msgData.reclaim();

    console.log('Caller callWithResult msgData sendMessageRequest end');
    return reply;
  }

  release() {
    console.log('Caller release js called.');
    if (this.releaseState === true) {
      console.log('Caller release remoteObj releaseState is true');
      throw new BusinessError(ERROR_CODE_CALLER_RELEASED);
    }
    if (isCalleeGone(this.__call_obj__)) {
      console.log('Caller release call remoteObj is released');
      throw new BusinessError(ERROR_CODE_CALLEE_INVALID);
    }
    this.releaseState = true;
    this.__call_obj__.release();
  }

  onRelease(callback) {
    console.log('Caller onRelease jscallback called.');
    if (typeof callback !== 'function') {
      console.log('Caller onRelease ' + typeof callback);
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (this.releaseState === true) {
      console.log('Caller onRelease remoteObj releaseState is true');
      throw new BusinessError(ERROR_CODE_CALLER_RELEASED);
    }
    this.__call_obj__.onRelease(callback);
  }

  onRemoteStateChange(callback) {
    console.log('Caller onRemoteStateChange jscallback called.');
    if (typeof callback !== 'function') {
      console.log('Caller onRemoteStateChange ' + typeof callback);
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (this.releaseState === true) {
      console.log('Caller onRemoteStateChange remoteObj releaseState is true');
      throw new BusinessError(ERROR_CODE_CALLER_RELEASED);
    }
    this.__call_obj__.onRemoteStateChange(callback);
  }

  on(type, callback) {
    console.log('Caller onRelease jscallback called.');
    if (typeof type !== 'string' || type !== 'release') {
      console.log('Caller onRelease error, input [type] is invalid.');
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (typeof callback !== 'function') {
      console.log('Caller onRelease error ' + typeof callback);
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (this.releaseState === true) {
      console.log('Caller onRelease error, remoteObj releaseState is true');
      throw new BusinessError(ERROR_CODE_CALLER_RELEASED);
    }
    this.__call_obj__.onRelease(callback);
  }

  // Checks its arguments like on, then does nothing: a release callback
  // stays with the native call object.
  off(type, callback) {
    if (typeof type !== 'string' || type !== 'release') {
      console.log('Caller onRelease error, input [type] is invalid.');
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
    if (callback !== undefined && typeof callback !== 'function') {
      console.log('Caller onRelease error ' + typeof callback);
      throw new BusinessError(ERROR_CODE_INVALID_PARAM);
    }
  }
}

export default Caller;
