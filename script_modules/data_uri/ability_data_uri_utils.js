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

const URI_SPLIT = '/';

const ERROR_CODE_INVALID_PARAM = 401;
const ERROR_CODE_INNER_ERROR = 16000050;
const ERROR_MSG_INNER_ERROR = 'Inner Error.';
const ERROR_MSG_MAP = new Map([
  [ERROR_CODE_INVALID_PARAM, 'Invalid input parameter.'],
  [ERROR_CODE_INNER_ERROR, ERROR_MSG_INNER_ERROR],
]);

class DataUriError extends Error {
  constructor(code) {
    super(ERROR_MSG_MAP.has(code) ? ERROR_MSG_MAP.get(code) : ERROR_MSG_INNER_ERROR);
    this.code = code;
  }
}

// The id is the text after the last separator, valid when Number() of it is
// not NaN; "" is refused even though Number('') is 0.
function parseId(uri) {
  if (typeof uri !== 'string') {
    throw new DataUriError(ERROR_CODE_INVALID_PARAM);
  }
  let index = uri.lastIndexOf(URI_SPLIT);
  if (index === -1) {
    throw new DataUriError(ERROR_CODE_INVALID_PARAM);
  }
  let idText = uri.substring(index + 1);
  let id = Number(idText);
  if (idText.length === 0 || isNaN(id)) {
    throw new DataUriError(ERROR_CODE_INVALID_PARAM);
  }
  return { index: index, id: id };
}

function getId(uri) {
  console.debug('DataUriUtils getId called.');
  return parseId(uri).id;
}

function deleteId(uri) {
  console.debug('DataUriUtils deleteId called.');
  let parsed = parseId(uri);
  return uri.substring(0, parsed.index);
}

function updateId(uri, id) {
  console.debug('DataUriUtils updateId called.');
  if (typeof uri !== 'string' || typeof id !== 'number') {
    throw new DataUriError(ERROR_CODE_INVALID_PARAM);
  }
  return deleteId(uri) + URI_SPLIT + id;
}

function attachId(uri, id) {
  console.debug('DataUriUtils attachId called.');
  if (typeof uri !== 'string' || typeof id !== 'number') {
    throw new DataUriError(ERROR_CODE_INVALID_PARAM);
  }
  return uri + URI_SPLIT + id;
}

let dataUriUtils = {
  getId: getId,
  updateId: updateId,
  deleteId: deleteId,
  attachId: attachId,
};

export default dataUriUtils;
