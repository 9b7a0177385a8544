import type { BridgeObject, QtSignal } from '../shared/bridge/bridge';
import { resetBridgeClient } from '../shared/bridge/bridge';
import { failureKind, type FailureKind } from '../shared/bridge/commandError';
import type { CommandArgs, CommandName, CommandResult } from '../shared/bridge/contract';

type Listener<Args extends unknown[]> = (...args: Args) => void;

/** A Qt signal as qwebchannel.js presents it, counting its connections. */
class FakeSignal<Args extends unknown[]> implements QtSignal<Args> {
  readonly listeners = new Set<Listener<Args>>();
  connect(callback: Listener<Args>): void {
    this.listeners.add(callback);
  }
  disconnect(callback: Listener<Args>): void {
    this.listeners.delete(callback);
  }
  fire(...args: Args): void {
    for (const listener of [...this.listeners]) listener(...args);
  }
}

export interface SlotCall {
  slot: string;
  args: unknown[];
}

/**
 * What the fake shell answers to one call: a value (sent as JSON), or a rejection text with the
 * kind of refusal beside it ("database" when the test names none).
 */
export type Answer = { value: unknown } | { error: string; kind?: FailureKind };

/**
 * Decides the answer to a call from its slot name and its arguments (call id excluded).
 * Returning undefined leaves the call unanswered until the test calls `reply` itself.
 */
export type Responder = (slot: string, args: unknown[]) => Answer | undefined;

/**
 * Stands in for the shell's `Bridge` object: records every slot call and answers through
 * the `reply` signal on a later task, as the real channel does.
 */
export class FakeBridge implements BridgeObject {
  readonly calls: SlotCall[] = [];
  readonly reply = new FakeSignal<[number, boolean, string, string]>();
  readonly event = new FakeSignal<[string, string]>();
  responder: Responder = () => undefined;

  constructor(responder?: Responder) {
    if (responder) this.responder = responder;
  }

  /** The calls made to one slot, in order. */
  callsTo(slot: string): unknown[][] {
    return this.calls.filter((call) => call.slot === slot).map((call) => call.args);
  }

  /** Answers a call as the shell would. */
  answer(callId: number, answer: Answer): void {
    if ('error' in answer) this.reply.fire(callId, false, answer.error, answer.kind ?? 'database');
    else this.reply.fire(callId, true, JSON.stringify(answer.value), '');
  }

  /** Delivers an event to this window as the shell would. */
  deliver(name: string, payload: unknown): void {
    this.event.fire(name, JSON.stringify(payload));
  }

  private answered(slot: string, callId: number, args: unknown[]): void {
    this.calls.push({ slot, args: [callId, ...args] });
    const answer = this.responder(slot, args);
    if (answer) setTimeout(() => this.answer(callId, answer), 0);
  }

  private unanswered(slot: string, args: unknown[]): void {
    this.calls.push({ slot, args });
  }

  invoke(callId: number, command: string, argsJson: string): void {
    this.answered('invoke', callId, [command, argsJson]);
  }
  emitEvent(name: string, payloadJson: string): void {
    this.unanswered('emitEvent', [name, payloadJson]);
  }
  storeGet(callId: number, file: string, key: string): void {
    this.answered('storeGet', callId, [file, key]);
  }
  storeSet(callId: number, file: string, key: string, valueJson: string): void {
    this.answered('storeSet', callId, [file, key, valueJson]);
  }
  storeSave(callId: number, file: string): void {
    this.answered('storeSave', callId, [file]);
  }
  confirm(callId: number, title: string, message: string, okLabel: string, cancelLabel: string): void {
    this.answered('confirm', callId, [title, message, okLabel, cancelLabel]);
  }
  message(callId: number, title: string, message: string): void {
    this.answered('message', callId, [title, message]);
  }
  createWindow(
    callId: number,
    label: string,
    page: string,
    title: string,
    width: number,
    height: number,
    centered: boolean,
  ): void {
    this.answered('createWindow', callId, [label, page, title, width, height, centered]);
  }
  focusWindow(callId: number, label: string): void {
    this.answered('focusWindow', callId, [label]);
  }
  platform(callId: number): void {
    this.answered('platform', callId, []);
  }
  chooseSyncFolder(callId: number, startFolder: string): void {
    this.answered('chooseSyncFolder', callId, [startFolder]);
  }
  saveReport(callId: number, argsJson: string): void {
    this.answered('saveReport', callId, [argsJson]);
  }
  startDragging(): void {
    this.unanswered('startDragging', []);
  }
  setEditMenu(undoTitle: string, redoTitle: string): void {
    this.unanswered('setEditMenu', [undoTitle, redoTitle]);
  }
  setWindowTitle(title: string): void {
    this.unanswered('setWindowTitle', [title]);
  }
}

/** Answers `invoke` calls from a table of command handlers; a handler that throws rejects. */
export function commandResponder(
  commands: Record<string, (args: Record<string, unknown>) => unknown>,
  others: Responder = () => undefined,
): Responder {
  return (slot, args) => {
    if (slot !== 'invoke') return others(slot, args);
    const [command, argsJson] = args as [string, string];
    const handler = commands[command];
    if (!handler) return { error: `command ${command} not found`, kind: 'bad_request' };
    try {
      return { value: handler(JSON.parse(argsJson) as Record<string, unknown>) };
    } catch (error) {
      // A handler refuses as the core does by throwing a CommandError of the kind it means.
      return { error: error instanceof Error ? error.message : String(error), kind: failureKind(error) ?? 'database' };
    }
  };
}

/** Command handlers typed by the page's contract: a wrong name or result does not compile. */
export type CommandHandlers = {
  [K in CommandName]?: (args: NonNullable<CommandArgs<K>>) => CommandResult<K>;
};

/** `commandResponder` for handlers checked against the contract. */
export function contractResponder(handlers: CommandHandlers, others?: Responder): Responder {
  return commandResponder(handlers as Record<string, (args: Record<string, unknown>) => unknown>, others);
}

/**
 * Puts a fake web channel into the page's globals, the way the shell's injected
 * qwebchannel.js would, and makes the page's bridge client connect to it afresh.
 */
export function installFakeChannel(bridge: FakeBridge): () => void {
  const scope = globalThis as Record<string, unknown>;
  scope.QWebChannel = class {
    constructor(_transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
      setTimeout(() => ready({ objects: { bridge } }), 0);
    }
  };
  scope.qt = { webChannelTransport: {} };
  resetBridgeClient();
  return () => {
    delete scope.QWebChannel;
    delete scope.qt;
    resetBridgeClient();
  };
}
