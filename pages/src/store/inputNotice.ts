// A refusal of what the user typed (an estimate out of bounds), shown in the main window until
// it is dismissed or the next edit. Kept apart from the main store so the shared notice area
// can take it over without touching the task rows.
import { create } from 'zustand';

export interface InputNoticeState {
  text: string | null;
}

export const useInputNotice = create<InputNoticeState>()(() => ({ text: null }));

export const showInputNotice = (text: string) => useInputNotice.setState({ text });
export const clearInputNotice = () => useInputNotice.setState({ text: null });
