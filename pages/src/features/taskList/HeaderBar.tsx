// The main window's header: the sprint selector, search and the add menu, or the search field.
// The whole bar is the window's drag region.
import { MagnifyingGlassIcon, PlusIcon, XMarkIcon } from '@heroicons/react/20/solid';
import { useEffect, useRef, useState } from 'react';
import { Dropdown, DropdownGroup, DropdownItem, type DropdownItemState } from '../../shared/ui/Dropdown';
import { PlatformContainer } from '../../shared/ui/PlatformContainer';
import { formatUnconverted } from '../../shared/time/london';
import { parseStored } from '../../shared/time/stored';
import { subscribeHeaderEvents } from './mainEvents';
import { useMainStore } from './mainStore';
import { loadSprint } from './loadSprint';
import { newSprint, newTask } from './taskActions';

export type HeaderMode = 'Default' | 'Search';

const ICON_BUTTON =
  'flex h-10 w-10 shrink-0 items-center justify-center rounded-md bg-white text-neutral-700 shadow focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:bg-neutral-600 dark:text-neutral-100';

const addItemClass = ({ highlighted }: DropdownItemState) =>
  `text-neutral-700 dark:bg-neutral-600 dark:text-neutral-100 ${highlighted ? 'bg-neutral-100 dark:bg-neutral-500' : ''}`;

/** The selector's label of a sprint: its creation time as stored, in US English. */
export function sprintLabel(createdAt: string): string {
  const instant = parseStored(createdAt);
  return Number.isNaN(instant) ? createdAt : formatUnconverted(instant, 'PPPp');
}

function SprintSelector() {
  const sprints = useMainStore((s) => s.sprints);
  const selected = useMainStore((s) => s.sprint?.id ?? 0);
  return (
    <select
      aria-label="Sprint"
      value={selected}
      onChange={(event) => void loadSprint(Number.parseInt(event.target.value, 10))}
      className="h-10 w-full rounded-md bg-white px-3 text-neutral-800 shadow focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:bg-neutral-600 dark:text-neutral-100"
    >
      {sprints.map((sprint) => (
        <option key={sprint.id} value={sprint.id}>
          {sprintLabel(sprint.created_at)}
        </option>
      ))}
    </select>
  );
}

function SearchField({ onClose }: { onClose: () => void }) {
  const query = useMainStore((s) => s.searchQuery);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <>
      <input
        ref={input}
        type="search"
        aria-label="Search tasks"
        placeholder="Search..."
        value={query}
        onChange={(event) => useMainStore.getState().setSearchQuery(event.target.value)}
        onFocus={(event) => event.currentTarget.select()}
        className="h-10 w-full rounded-md bg-white px-3 text-neutral-800 shadow focus:outline-none focus:ring-2 focus:ring-blue-600 dark:bg-neutral-600 dark:text-neutral-100"
      />
      <button type="button" aria-label="Close search" onClick={onClose} className={ICON_BUTTON}>
        <XMarkIcon className="h-5 w-5" aria-hidden="true" />
      </button>
    </>
  );
}

export function HeaderBar() {
  const [mode, setMode] = useState<HeaderMode>('Default');

  useEffect(
    () =>
      subscribeHeaderEvents(
        () => setMode('Search'),
        () => void newTask(),
      ),
    [],
  );

  const closeSearch = () => {
    setMode('Default');
    useMainStore.getState().setSearchQuery('');
  };

  return (
    <header data-drag-region className="flex w-full shrink-0 select-none justify-end bg-neutral-200 p-2 dark:bg-neutral-800">
      {mode === 'Default' ? (
        <PlatformContainer key="default" className="flex flex-1 origin-right animate-grow-x items-center gap-2" darwin="ml-16">
          <SprintSelector />
          <button type="button" aria-label="Search" onClick={() => setMode('Search')} className={ICON_BUTTON}>
            <MagnifyingGlassIcon className="h-5 w-5" aria-hidden="true" />
          </button>
          <Dropdown
            renderButton={() => (
              <button type="button" aria-label="Add" className={ICON_BUTTON}>
                <PlusIcon className="h-5 w-5" aria-hidden="true" />
              </button>
            )}
          >
            <DropdownGroup>
              <DropdownItem className={addItemClass} onSelect={() => void newTask()}>
                New task
              </DropdownItem>
              <DropdownItem className={addItemClass} onSelect={() => void newSprint()}>
                New sprint
              </DropdownItem>
            </DropdownGroup>
          </Dropdown>
        </PlatformContainer>
      ) : (
        <PlatformContainer key="search" className="flex flex-1 origin-right animate-grow-x items-center gap-2" darwin="ml-16">
          <SearchField onClose={closeSearch} />
        </PlatformContainer>
      )}
    </header>
  );
}
