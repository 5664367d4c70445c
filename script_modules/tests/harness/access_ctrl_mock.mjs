// A stand-in for the platform's "abilityAccessCtrl" script module: the
// verdicts come from a table each test sets; anything not in it is denied.

export const GrantStatus = Object.freeze({ PERMISSION_DENIED: -1, PERMISSION_GRANTED: 0 });

const state = { grants: new Map(), verifyCalls: [] };

export const accessCtrlModule = Object.freeze({
  GrantStatus,
  createAtManager() {
    return {
      verifyAccessTokenSync(tokenId, permission) {
        state.verifyCalls.push({ tokenId, permission });
        const granted = state.grants.get(tokenId);
        return granted && granted.has(permission) ? GrantStatus.PERMISSION_GRANTED : GrantStatus.PERMISSION_DENIED;
      },
    };
  },
});

export const accessCtrlControl = {
  reset() {
    state.grants = new Map();
    state.verifyCalls = [];
  },
  // grants: { tokenId: [permission, ...] }
  grant(grants) {
    for (const [tokenId, permissions] of Object.entries(grants)) {
      state.grants.set(Number(tokenId), new Set(permissions));
    }
  },
  get verifyCalls() {
    return state.verifyCalls;
  },
};
